/*
 * Draws one library record as a card and runs its file check, keeping the check's progress apart
 * from the widgets. A card is made in stages: the constructor takes what it needs from the record,
 * the build steps make the widgets, then the button and the installer are connected, and last a
 * state left by an earlier card is applied. Pressing the check button goes through the state,
 * which starts the worker and passes each phase change to whichever card is registered with it at
 * that moment. Widgets and states belong to the interface thread; the worker reaches them only
 * through deliveries tied to a round.
 */
#include "ui/views/mod_card.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include "core/display_text.hpp"
#include "mods/list_signature.hpp"
#include "ui/kit/card.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/services/notice.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {
namespace {

using Clock = std::chrono::steady_clock;
using tk::Obj;
using tk::Widget;

// Limits how often the worker queues a redraw on the interface thread, however many files or
// blocks it gets through.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};
// The button row's outer padding, and each button's.
constexpr int BUTTONS_PADX = 6;
constexpr int BUTTON_PADX = 4;

// A nested value as an empty one of its kind: what the install members
// keep of a record is never deeper than a file entry's own values, so a
// hostile reply nested a hundred thousand deep costs nothing to copy.
nlohmann::json shallow(const nlohmann::json& value) {
    if (value.is_array()) return nlohmann::json::array();
    if (value.is_object()) return nlohmann::json::object();
    return value;
}

// The members of a mod record an install request reads.
nlohmann::json install_members(const nlohmann::json& mod) {
    // Members the record lacks stay absent here instead of becoming null, so a reader can still
    // tell missing from empty.
    nlohmann::json members = nlohmann::json::object();
    for (const char* key : {"id", "title", "version", "files_signature"})
        if (const auto found = mod.find(key); found != mod.end()) members[key] = shallow(*found);
    const auto files = mod.find("files");
    if (files == mod.end()) return members;
    // A `files` that is not a list keeps its kind: a text stays that text, an object becomes {}.
    if (!files->is_array()) {
        members["files"] = shallow(*files);
        return members;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const nlohmann::json& entry : *files) {
        if (!entry.is_object()) {
            list.push_back(shallow(entry));
            continue;
        }
        nlohmann::json copy = nlohmann::json::object();
        // Copying stops one level below the entry: {"path": "a", "x": [1, [2]]} is kept as
        // {"path": "a", "x": []}.
        for (auto member = entry.begin(); member != entry.end(); ++member) copy[member.key()] = shallow(*member);
        list.push_back(std::move(copy));
    }
    members["files"] = std::move(list);
    return members;
}

// Hands the check's progress to the card at most every PROGRESS_INTERVAL,
// and only when the percentage changed. Runs on the worker.
class ProgressReports {
public:
    ProgressReports(Background background, Round round, std::function<void(int)> show)
        : background_(std::move(background)), round_(std::move(round)), show_(std::move(show)) {}

    void operator()(std::uint64_t done, std::uint64_t total) {
        // An empty total counts as finished, which also avoids dividing by zero; otherwise the
        // division rounds down, so 199 of 200 bytes gives 99.
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        const Clock::time_point now = Clock::now();
        // Both conditions must hold. With 25 reported last, 26 arriving 40 ms later is dropped,
        // and 27 arriving 110 ms after that report goes out. A dropped value is not kept for
        // later. Since the last percentage starts at 0, a 0 is not reported first; the start of
        // the check has already shown it.
        if (percent == last_percent_ || now - last_report_ < PROGRESS_INTERVAL) return;
        last_report_ = now;
        last_percent_ = percent;
        // The delivery takes its own copy of the callback, because this object belongs to the
        // worker's task and may be gone when the interface thread gets to it.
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

// The sign goes before the number, as Turkish writes it: 25 gives %25.
std::string verify_progress_text(int percent) { return "⏳  Doğrulanıyor… %" + std::to_string(percent); }

std::shared_ptr<ModCard> ModCard::create(const ModCardHost& host, const Widget& parent, const nlohmann::json& mod,
                                         std::shared_ptr<ModCardStates> states, std::size_t index) {
    auto card = std::make_shared<ModCard>(host, mod, std::move(states), index);
    card->build(parent);
    card->connect(card);
    // Uses find, not at, so merely scrolling past a mod makes no state for it. When a check is
    // still running from an earlier card, the new button takes over its phase and percentage at
    // once.
    if (ModCardState* state = card->states_->find(index)) {
        state->show_on(card.get());
        card->apply(state->phase(), state->percent());
    }
    return card;
}

void ModCard::connect(const std::shared_ptr<ModCard>& self) {
    // The buttons hold the card: they all go with the card's frame.
    verify_btn_.on_command([self](const tk::CommandArgs&) { self->start_check(); });
    if (!installer_) return;
    // The listener holds the card weakly, so the installer does not keep a card alive whose
    // widgets are gone. An empty id concerns every card; otherwise only the card with that id
    // refreshes.
    listen_token_ = installer_->listen([weak = std::weak_ptr<ModCard>(self)](const std::string& id) {
        const std::shared_ptr<ModCard> card = weak.lock();
        if (card && (id.empty() || id == card->id_)) card->refresh();
    });
}

// id_ is read from install_members_, so it must stay declared after it in the class: members are
// initialised in declaration order. An id that is missing or not a string becomes an empty text.
ModCard::ModCard(const ModCardHost& host, const nlohmann::json& mod, std::shared_ptr<ModCardStates> states,
                 std::size_t index)
    : host_(host),
      title_(core::field_text(mod, "title", "Kestrava Modu")),
      description_(core::field_text(mod, "description", "1:1 Ölçekli Kestrava ZENTA Hatları")),
      version_(core::field_text(mod, "version", "v1.0.0")),
      files_(launcher::read_file_list(mod)),
      states_(std::move(states)),
      index_(index),
      installer_(host.state.installer),
      install_members_(install_members(mod)),
      id_(install_members_.value("id", nlohmann::json()).is_string() ? install_members_["id"].get<std::string>()
                                                                      : std::string()) {}

ModCard::~ModCard() {
    if (ModCardState* state = states_->find(index_)) state->forget(this);
    // Token 0 means connect never registered a listener, as when the launcher has no installer.
    if (installer_ && listen_token_ != 0) installer_->unlisten(listen_token_);
}

void ModCard::build(const Widget& parent) {
    card_ = create_card(host_.interp, parent, LIST_CARD);
    // The buttons first: they keep their size, the texts wrap in what is left.
    build_buttons();
    build_texts();
    // Must come before show_offer, which draws from offer_. Without an installer the offer keeps
    // its default value.
    if (installer_) offer_ = installer_->offer(install_members_, host_.state.mods_dir);
    show_offer();
}

void ModCard::build_buttons() {
    tk::Interp& interp = host_.interp;
    buttons_ = Widget::create(interp, "frame", card_, {"-bg", BG_CARD});
    buttons_.pack({"-side", "right", "-padx", px(BUTTONS_PADX)});
    verify_btn_ = Widget::create(interp, "button", buttons_,
                                 {"-text", VERIFY_BUTTON_TEXT, "-font", tk::font(8, true), "-bg", BG_FIELD, "-fg",
                                  TEXT_BODY, "-bd", px(1), "-relief", "solid", "-padx", px(12), "-pady", px(7),
                                  "-cursor", HAND_CURSOR});
    play_btn_ = Widget::create(interp, "button", buttons_,
                               {"-text", "🟢  OYUNA GİR", "-font", tk::font(9, true), "-bg", ACCENT_GREEN, "-fg",
                                TEXT_ON_ACCENT, "-activebackground", ACCENT_GREEN_DARK, "-bd", 0, "-padx", px(16),
                                "-pady", px(8), "-cursor", HAND_CURSOR});
    // The view supplies the action: it attaches this button to the same game start object as the
    // header's button.
    host_.make_start_button(play_btn_);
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
    meta_ = Widget::create(interp, "frame", texts_, {"-bg", BG_CARD});
    meta_.pack({"-anchor", "w"});
    version_lbl_ = Widget::create(interp, "label", meta_,
                                  {"-text", "Sürüm: " + version_, "-font", tk::font(8, true), "-bg", BG_TAG, "-fg",
                                   TEXT_BODY, "-padx", px(6), "-pady", px(2)});
    version_lbl_.pack({"-side", "left", "-padx", Obj::list({0, px(6)})});
}

// The install, remove and cancel buttons start as empty handles, so validity is asked before
// existence.
bool ModCard::shown(const Widget& widget) { return widget.valid() && widget.exists(); }

void ModCard::pack_buttons() {
    // In this order from the left: remove, check, start, install or cancel.
    const std::vector<Widget> order{remove_btn_, verify_btn_, play_btn_, install_btn_, cancel_btn_};
    // All are taken out before any is packed again, because Tk leaves an already packed widget at
    // its old place and a button that appeared later would land at the end.
    for (const Widget& button : order)
        if (shown(button)) host_.interp("pack", "forget", button.path());
    // Sums what the row takes, for fit to subtract. At a scale of 1, two buttons of 120 and 100
    // pixels give 12 + 128 + 108 = 248.
    buttons_width_ = 2 * px(BUTTONS_PADX);
    for (const Widget& button : order) {
        if (!shown(button)) continue;
        // Raised in turn, so the keyboard's focus goes through them in reading order.
        host_.interp("raise", button.path());
        button.pack({"-side", "left", "-padx", px(BUTTON_PADX)});
        buttons_width_ += requested_width(button) + 2 * px(BUTTON_PADX);
    }
}

void ModCard::fit(int width) const {
    width_ = width;
    const int room = card_inner_width(width, LIST_CARD) - buttons_width_;
    // Fits from the full stored texts, not from what the labels show now, so a card that grows
    // wider gets back words cut earlier.
    fit_label(title_lbl_, tk::font(12, true), title_, room, 2);
    fit_label(description_lbl_, tk::font(9), description_, room, 3);
}

void ModCard::apply(ModCardState::Phase phase, int percent) {
    // The card object can outlive its widgets for a moment, and configuring a destroyed button
    // would be a Tcl error.
    if (!verify_btn_.exists()) return;
    switch (phase) {
    case ModCardState::Phase::ready:
        // No check while the mod's files are being fetched or placed.
        verify_btn_.configure({"-state", installer_ && installer_->work(id_) ? "disabled" : "normal", "-text",
                               VERIFY_BUTTON_TEXT});
        break;
    case ModCardState::Phase::checking:
        verify_btn_.configure({"-state", "disabled", "-text", verify_progress_text(percent)});
        break;
    }
}

void ModCard::start_check() {
    // A build with a key checks against no list the publisher did not sign.
    if (installer_ && !offer_.card.check_uses_list) {
        const auto notice =
            mods::untrusted_list_notice(host_.context.backend.update_public_key, offer_.signature, title_);
        if (notice) {
            show_notice(host_.context.dialogs, *notice, host_.dialog_parent);
            return;
        }
    }
    ModCardState& state = states_->at(index_);
    // Registers before the check starts, or the change to the checking phase would reach no card:
    // create registers only with a state that already existed. The file list is passed as a copy,
    // so the button can be used again later.
    state.show_on(this);
    state.start_check(host_, title_, files_, repair_action());
}

void ModCardState::show_on(ModCard* card) { card_ = card; }

void ModCardState::forget(const ModCard* card) {
    // Clears only its own registration: when a newer card for the same record has already taken
    // over, the old one's destructor must not disconnect it.
    if (card_ == card) card_ = nullptr;
}

void ModCardState::set(Phase phase, int percent) {
    phase_ = phase;
    percent_ = percent;
    // With no card on screen the values are still stored, and the next card built for this record
    // reads them.
    if (card_) card_->apply(phase, percent);
}

void ModCardState::start_check(const ModCardHost& host, const std::string& title, launcher::FileList files,
                               Damaged on_damaged) {
    if (phase_ == Phase::checking) return;
    set(Phase::checking, 0);
    // Everything below carries this round, which is what makes the raw pointer to the state usable
    // in the callbacks.
    const Round round = checks_.renew();
    // The state is there while the round is current: the round ends with it.
    ModCardState* self = this;
    host.background.run(
        round, "Mod file check error: ",
        [&platform = host.context.platform, mods_dir = host.state.mods_dir, files = std::move(files),
         progress = ProgressReports(host.background, round,
                                    [self](int percent) {
                                        // A progress report that arrives after the result must not
                                        // make the button busy again.
                                        if (self->phase_ == Phase::checking) self->set(Phase::checking, percent);
                                    })](const CancelFlag& cancel) mutable {
            // Passed by reference so that the throttle's last time and percentage stay in this one
            // object; calling it changes them, hence the mutable lambda.
            return launcher::check_mod_files(platform, mods_dir, files, cancel.get(), std::ref(progress));
        },
        [self, title, &dialogs = host.context.dialogs, parent = host.dialog_parent,
         on_damaged = std::move(on_damaged)](const launcher::ModCheckResult& result) {
            // The button is released before the box opens. The lines after it work from captured
            // values and no longer use the state.
            self->set(Phase::ready);
            if (const auto notice = launcher::mod_check_notice(title, result)) show_notice(dialogs, *notice, parent);
            if (on_damaged && result.kind == launcher::ModCheckResult::Kind::damaged) on_damaged(result.bad_files);
        },
        [self] { self->set(Phase::ready); });  // the failure has its diagnostic line
}

ModCardState* ModCardStates::find(std::size_t index) {
    const auto found = states_.find(index);
    return found == states_.end() ? nullptr : found->second.get();
}

ModCardState& ModCardStates::at(std::size_t index) {
    // Indexing adds an empty pointer for a new place, filled just below. Each state has its own
    // allocation, so its address, which a running check holds, stays the same as the map grows.
    std::unique_ptr<ModCardState>& state = states_[index];
    if (!state) state = std::make_unique<ModCardState>();
    return *state;
}

}  // namespace velmora::ui
