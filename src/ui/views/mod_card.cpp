#include "ui/views/mod_card.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include "core/display_text.hpp"
#include "ui/card.hpp"
#include "ui/display_scale.hpp"
#include "ui/notice.hpp"
#include "ui/text_fit.hpp"
#include "ui/theme.hpp"

namespace velmora::ui {
namespace {

using Clock = std::chrono::steady_clock;
using tk::Obj;
using tk::Widget;

constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};
// The button row's outer padding, and each button's.
constexpr int BUTTONS_PADX = 6;
constexpr int BUTTON_PADX = 4;

// Hands the check's progress to the card at most every PROGRESS_INTERVAL,
// and only when the percentage changed. Runs on the worker.
class ProgressReports {
public:
    ProgressReports(Background background, Round round, std::function<void(int)> show)
        : background_(std::move(background)), round_(std::move(round)), show_(std::move(show)) {}

    void operator()(std::uint64_t done, std::uint64_t total) {
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        const Clock::time_point now = Clock::now();
        if (percent == last_percent_ || now - last_report_ < PROGRESS_INTERVAL) return;
        last_report_ = now;
        last_percent_ = percent;
        background_.deliver(round_, [show = show_, percent] { show(percent); });
    }

private:
    Background background_;
    Round round_;
    std::function<void(int)> show_;  // runs on the interface thread
    Clock::time_point last_report_ = Clock::now();
    int last_percent_ = 0;
};

}  // namespace

std::string verify_progress_text(int percent) { return "⏳  Doğrulanıyor… %" + std::to_string(percent); }

std::shared_ptr<ModCard> ModCard::create(const ModCardHost& host, const Widget& parent, const nlohmann::json& mod,
                                         std::shared_ptr<ModCardStates> states, std::size_t index) {
    auto card = std::make_shared<ModCard>(host, mod, std::move(states), index);
    card->build(parent);
    // The file check's button holds the card: both go with the card's frame.
    card->verify_btn_.on_command([card](const tk::CommandArgs&) { card->start_check(); });
    if (ModCardState* state = card->states_->find(index)) {
        state->show_on(card.get());
        card->apply(state->phase(), state->percent());
    }
    return card;
}

ModCard::ModCard(const ModCardHost& host, const nlohmann::json& mod, std::shared_ptr<ModCardStates> states,
                 std::size_t index)
    : host_(host),
      title_(core::field_text(mod, "title", "Kestrava Modu")),
      description_(core::field_text(mod, "description", "1:1 Ölçekli Kestrava ZENTA Hatları")),
      version_(core::field_text(mod, "version", "v1.0.0")),
      files_(launcher::read_file_list(mod)),
      states_(std::move(states)),
      index_(index) {}

ModCard::~ModCard() {
    if (ModCardState* state = states_->find(index_)) state->forget(this);
}

void ModCard::build(const Widget& parent) {
    card_ = create_card(host_.interp, parent, LIST_CARD);
    // The buttons first: they keep their size, the texts wrap in what is left.
    build_buttons();
    build_texts();
    buttons_width_ =
        requested_width(verify_btn_) + requested_width(play_btn_) + 4 * px(BUTTON_PADX) + 2 * px(BUTTONS_PADX);
}

void ModCard::build_buttons() {
    tk::Interp& interp = host_.interp;
    buttons_ = Widget::create(interp, "frame", card_, {"-bg", BG_CARD});
    buttons_.pack({"-side", "right", "-padx", px(BUTTONS_PADX)});
    verify_btn_ = Widget::create(interp, "button", buttons_,
                                 {"-text", VERIFY_BUTTON_TEXT, "-font", tk::font(8, true), "-bg", BG_FIELD, "-fg",
                                  TEXT_BODY, "-bd", px(1), "-relief", "solid", "-padx", px(12), "-pady", px(7),
                                  "-cursor", HAND_CURSOR});
    verify_btn_.pack({"-side", "left", "-padx", px(BUTTON_PADX)});
    play_btn_ = Widget::create(interp, "button", buttons_,
                               {"-text", "🟢  OYUNA GİR", "-font", tk::font(9, true), "-bg", ACCENT_GREEN, "-fg",
                                TEXT_ON_ACCENT, "-activebackground", ACCENT_GREEN_DARK, "-bd", 0, "-padx", px(16),
                                "-pady", px(8), "-cursor", HAND_CURSOR});
    host_.make_start_button(play_btn_);
    play_btn_.pack({"-side", "left", "-padx", px(BUTTON_PADX)});
}

void ModCard::build_texts() {
    tk::Interp& interp = host_.interp;
    texts_ = Widget::create(interp, "frame", card_, {"-bg", BG_CARD});
    texts_.pack({"-side", "left", "-fill", "both", "-expand", 1});
    title_lbl_ = Widget::create(interp, "label", texts_,
                                {"-text", title_, "-font", tk::font(12, true), "-bg", BG_CARD, "-fg", TEXT_DARK,
                                 "-justify", "left"});
    title_lbl_.pack({"-anchor", "w"});
    description_lbl_ = Widget::create(interp, "label", texts_,
                                      {"-text", description_, "-font", tk::font(9), "-bg", BG_CARD, "-fg",
                                       TEXT_MUTED, "-justify", "left"});
    description_lbl_.pack({"-anchor", "w", "-pady", Obj::list({px(2), px(6)})});
    Widget meta_frame = Widget::create(interp, "frame", texts_, {"-bg", BG_CARD});
    meta_frame.pack({"-anchor", "w"});
    Widget::create(interp, "label", meta_frame,
                   {"-text", "Sürüm: " + version_, "-font", tk::font(8, true), "-bg", BG_TAG, "-fg", TEXT_BODY,
                    "-padx", px(6), "-pady", px(2)})
        .pack({"-side", "left", "-padx", Obj::list({0, px(6)})});
}

void ModCard::fit(int width) const {
    const int room = card_inner_width(width, LIST_CARD) - buttons_width_;
    fit_label(title_lbl_, tk::font(12, true), title_, room, 2);
    fit_label(description_lbl_, tk::font(9), description_, room, 3);
}

void ModCard::apply(ModCardState::Phase phase, int percent) {
    if (!verify_btn_.exists()) return;
    switch (phase) {
    case ModCardState::Phase::ready:
        verify_btn_.configure({"-state", "normal", "-text", VERIFY_BUTTON_TEXT});
        break;
    case ModCardState::Phase::checking:
        verify_btn_.configure({"-state", "disabled", "-text", verify_progress_text(percent)});
        break;
    }
}

void ModCard::start_check() {
    ModCardState& state = states_->at(index_);
    state.show_on(this);
    state.start_check(host_, title_, files_);
}

void ModCardState::show_on(ModCard* card) { card_ = card; }

void ModCardState::forget(const ModCard* card) {
    if (card_ == card) card_ = nullptr;
}

void ModCardState::set(Phase phase, int percent) {
    phase_ = phase;
    percent_ = percent;
    if (card_) card_->apply(phase, percent);
}

void ModCardState::start_check(const ModCardHost& host, const std::string& title, launcher::FileList files) {
    if (phase_ == Phase::checking) return;
    set(Phase::checking, 0);
    const Round round = checks_.renew();
    // The state is there while the round is current: the round ends with it.
    ModCardState* self = this;
    host.background.run(
        round, "Mod file check error: ",
        [&platform = host.context.platform, mods_dir = host.state.mods_dir, files = std::move(files),
         progress = ProgressReports(host.background, round,
                                    [self](int percent) {
                                        if (self->phase_ == Phase::checking) self->set(Phase::checking, percent);
                                    })](const CancelFlag& cancel) mutable {
            return launcher::check_mod_files(platform, mods_dir, files, cancel.get(), std::ref(progress));
        },
        [self, title, &dialogs = host.context.dialogs, parent = host.dialog_parent](
            const launcher::ModCheckResult& result) {
            self->set(Phase::ready);
            if (const auto notice = launcher::mod_check_notice(title, result)) show_notice(dialogs, *notice, parent);
        },
        [self] { self->set(Phase::ready); });  // the failure has its diagnostic line
}

ModCardState* ModCardStates::find(std::size_t index) {
    const auto found = states_.find(index);
    return found == states_.end() ? nullptr : found->second.get();
}

ModCardState& ModCardStates::at(std::size_t index) {
    std::unique_ptr<ModCardState>& state = states_[index];
    if (!state) state = std::make_unique<ModCardState>();
    return *state;
}

}  // namespace velmora::ui
