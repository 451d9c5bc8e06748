#include "ui/views/mod_card.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include "core/display_text.hpp"
#include "ui/card.hpp"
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

std::shared_ptr<ModCard> ModCard::create(const Host& host, const Widget& parent, const nlohmann::json& mod) {
    auto card = std::make_shared<ModCard>(host, mod);
    card->build(parent);
    // The file check's button holds the card: both go with the card's frame.
    card->verify_btn_.on_command([card](const tk::CommandArgs&) { card->start_check(); });
    return card;
}

ModCard::ModCard(const Host& host, const nlohmann::json& mod)
    : host_(host),
      title_(core::field_text(mod, "title", "Kestrava Modu")),
      description_(core::field_text(mod, "description", "1:1 Ölçekli Kestrava ZENTA Hatları")),
      version_(core::field_text(mod, "version", "v1.0.0")),
      files_(launcher::read_file_list(mod)) {}

void ModCard::build(const Widget& parent) {
    card_ = create_card(host_.interp, parent, LIST_CARD);
    // The buttons first: they keep their size, the texts wrap in what is left.
    build_buttons();
    build_texts();
    buttons_width_ =
        requested_width(verify_btn_) + requested_width(play_btn_) + 4 * BUTTON_PADX + 2 * BUTTONS_PADX;
}

void ModCard::build_buttons() {
    tk::Interp& interp = host_.interp;
    buttons_ = Widget::create(interp, "frame", card_, {"-bg", BG_CARD});
    buttons_.pack({"-side", "right", "-padx", BUTTONS_PADX});
    verify_btn_ = Widget::create(interp, "button", buttons_,
                                 {"-text", VERIFY_BUTTON_TEXT, "-font", tk::font(8, true), "-bg", BG_FIELD, "-fg",
                                  TEXT_BODY, "-bd", 1, "-relief", "solid", "-padx", 12, "-pady", 7, "-cursor",
                                  HAND_CURSOR});
    verify_btn_.pack({"-side", "left", "-padx", BUTTON_PADX});
    play_btn_ = Widget::create(interp, "button", buttons_,
                               {"-text", "🟢  OYUNA GİR", "-font", tk::font(9, true), "-bg", ACCENT_GREEN, "-fg",
                                TEXT_ON_ACCENT, "-activebackground", ACCENT_GREEN_DARK, "-bd", 0, "-padx", 16,
                                "-pady", 8, "-cursor", HAND_CURSOR});
    play_btn_.on_command([launch = host_.launch](const tk::CommandArgs&) { launch(); });
    play_btn_.pack({"-side", "left", "-padx", BUTTON_PADX});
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
    description_lbl_.pack({"-anchor", "w", "-pady", Obj::list({2, 6})});
    Widget meta_frame = Widget::create(interp, "frame", texts_, {"-bg", BG_CARD});
    meta_frame.pack({"-anchor", "w"});
    Widget::create(interp, "label", meta_frame,
                   {"-text", "Sürüm: " + version_, "-font", tk::font(8, true), "-bg", BG_TAG, "-fg", TEXT_BODY,
                    "-padx", 6, "-pady", 2})
        .pack({"-side", "left", "-padx", Obj::list({0, 6})});
}

void ModCard::fit(int width) const {
    const int room = card_inner_width(width, LIST_CARD) - buttons_width_;
    fit_label(title_lbl_, tk::font(12, true), title_, room, 2);
    fit_label(description_lbl_, tk::font(9), description_, room, 3);
}

void ModCard::apply(Phase phase, int percent) {
    phase_ = phase;
    if (!verify_btn_.exists()) return;
    switch (phase) {
    case Phase::ready:
        verify_btn_.configure({"-state", "normal", "-text", VERIFY_BUTTON_TEXT});
        break;
    case Phase::checking:
        verify_btn_.configure({"-state", "disabled", "-text", verify_progress_text(percent)});
        break;
    }
}

void ModCard::start_check() {
    if (phase_ == Phase::checking) return;
    apply(Phase::checking, 0);
    const Round round = checks_.renew();
    // The card is there while the round is current: the round ends with it.
    ModCard* self = this;
    host_.background.run(
        round, "Mod file check error: ",
        [&platform = host_.context.platform, mods_dir = host_.state.mods_dir, files = files_,
         progress = ProgressReports(host_.background, round,
                                    [self](int percent) {
                                        if (self->phase_ == Phase::checking) self->apply(Phase::checking, percent);
                                    })](const CancelFlag& cancel) mutable {
            return launcher::check_mod_files(platform, mods_dir, files, cancel.get(), std::ref(progress));
        },
        [self](const launcher::ModCheckResult& result) {
            self->finish_check();
            if (const auto notice = launcher::mod_check_notice(self->title_, result))
                show_notice(self->host_.context.dialogs, *notice, self->host_.dialog_parent);
        },
        [self] { self->finish_check(); });  // the failure has its diagnostic line
}

void ModCard::finish_check() { apply(Phase::ready); }

}  // namespace velmora::ui
