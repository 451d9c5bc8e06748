// One mod of the library view: its title, description and version tag, the
// file check's button ("Dosyaları Doğrula") and the start button; with the
// launcher's installer (ui/services/mod_installer.hpp), what mods::card_state offers:
// "⬇️  Kur" or "🔄  Güncelle" in place of the start button, a small
// "🗑️  Kaldır" for an installed mod, and while a request of the mod is
// queued or running a progress row under the version tag with "✖  İptal".
// After the file check found files missing or different, the card offers to
// fetch exactly those again. The install work of a mod lives in the
// installer, by the mod's id: a card drawn again shows it as it goes.
//
// A card is drawn only while it is near the visible part of the list and is
// built anew from its record whenever it comes back, so what a mod's card
// has to remember lives apart from its widgets, in its ModCardState: the
// card's phase and progress, and the work that drives them (a file check
// goes on while its card is scrolled away, and the card shows its progress
// again when it is back). The states of one list live as long as the list:
// opening another view or drawing a new reply drops them and ends their work.
//
// A new kind of state (installing with progress, update offered, repair
// offered, ...) is a new Phase and whatever fields it needs in ModCardState,
// a method there that starts its work and reports through set(), and one
// more case in ModCard::apply that brings the buttons (and a progress row
// under the version tag) to that phase.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/game/mod_file_check.hpp"
#include "ui/tk/background.hpp"
#include "ui/services/launcher_context.hpp"
#include "ui/services/mod_installer.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

// The file check's button text while no check runs.
inline constexpr const char* VERIFY_BUTTON_TEXT = "🛠️  Dosyaları Doğrula";
// Its text while a check runs, at `percent` of the listed bytes.
std::string verify_progress_text(int percent);

// What a card uses of the view around it; all of it outlives the card.
struct ModCardHost {
    tk::Interp& interp;
    const LauncherContext& context;
    const LauncherState& state;  // the mods folder to check
    const Background& background;
    std::string dialog_parent;
    std::function<void(const tk::Widget&)> make_start_button;  // gives the start button its action
};

class ModCard;

// What one mod's card shows beyond its record; interface thread only.
class ModCardState {
public:
    enum class Phase {
        ready,     // both buttons usable
        checking,  // the file check runs; its button shows the progress
    };

    ModCardState() = default;
    ModCardState(const ModCardState&) = delete;
    ModCardState& operator=(const ModCardState&) = delete;

    Phase phase() const { return phase_; }
    int percent() const { return percent_; }

    // The card that shows this state now; it is told of every change.
    void show_on(ModCard* card);
    // The card goes: nothing shows this state until a card is built again.
    void forget(const ModCard* card);

    // What the card does with the listed paths the check found missing or
    // different, after its box (runs on the interface thread).
    using Damaged = std::function<void(const std::vector<std::string>& paths)>;

    // Checks the mod's listed files in the background, with progress at
    // most ten times a second, then reports in a message box naming
    // `title`, then hands what was found missing or different to
    // `on_damaged` (when given). Does nothing while a check runs.
    void start_check(const ModCardHost& host, const std::string& title, launcher::FileList files,
                     Damaged on_damaged = {});

private:
    void set(Phase phase, int percent = 0);

    Phase phase_ = Phase::ready;
    int percent_ = 0;
    ModCard* card_ = nullptr;
    // A round per file check; ends with the state.
    Liveness checks_;
};

// The states of the cards of one list, by the record's place in the list,
// made when a card first needs one.
class ModCardStates {
public:
    ModCardState* find(std::size_t index);
    ModCardState& at(std::size_t index);

private:
    std::unordered_map<std::size_t, std::unique_ptr<ModCardState>> states_;
};

class ModCard : public std::enable_shared_from_this<ModCard> {
public:
    // Builds the card of record `index` (`mod`) in `parent`, not yet placed,
    // showing its state in `states`. Returns it for placing and fitting;
    // the widgets keep it alive.
    static std::shared_ptr<ModCard> create(const ModCardHost& host, const tk::Widget& parent, const nlohmann::json& mod,
                                           std::shared_ptr<ModCardStates> states, std::size_t index);

    ModCard(const ModCardHost& host, const nlohmann::json& mod, std::shared_ptr<ModCardStates> states,
            std::size_t index);
    ~ModCard();
    ModCard(const ModCard&) = delete;
    ModCard& operator=(const ModCard&) = delete;

    const tk::Widget& frame() const { return card_; }
    // Fits the title and the description to a card `width` pixels wide.
    void fit(int width) const;
    // The file check's button: starts the check of the files listed in the
    // record (read by launcher::read_file_list, which keeps no part of it).
    void start_check();
    // Brings the buttons to `phase`; `percent` is its progress.
    void apply(ModCardState::Phase phase, int percent);

    // The install button ("⬇️  Kur" / "🔄  Güncelle"), "🗑️  Kaldır" (after
    // its question) and "✖  İptal".
    void start_install();
    void start_remove();
    void cancel_install();
    // Reads what the installer offers again (the record and the disk), then
    // shows it; when a change of this mod's work or of the disk is told.
    void refresh();

private:
    void build(const tk::Widget& parent);
    void build_buttons();
    void build_texts();
    void connect(const std::shared_ptr<ModCard>& self);
    // Shows the offer and the work under way: which buttons, the version
    // tag, the note of a cut transfer, the progress row. The widgets of
    // install work exist only while they are shown.
    void show_offer();
    void pack_buttons();
    static bool shown(const tk::Widget& widget);
    tk::Widget make_install_button();
    tk::Widget make_cancel_button();
    tk::Widget make_remove_button();
    tk::Widget make_progress_row();
    // Asks to fetch `paths` again and queues the repair on yes.
    ModCardState::Damaged repair_action() const;

    ModCardHost host_;
    std::string title_, description_, version_;
    launcher::FileList files_;
    std::shared_ptr<ModCardStates> states_;
    std::size_t index_;
    tk::Widget card_, buttons_, verify_btn_, play_btn_, texts_, title_lbl_, description_lbl_;
    int buttons_width_ = 0;
    mutable int width_ = 0;  // the last width fitted to

    // Installing (mod_card_install.cpp): the record's members a request needs (copied shallowly),
    // the mod's id, what the installer offers, and the widgets showing it.
    std::shared_ptr<ModInstaller> installer_;
    nlohmann::json install_members_;
    std::string id_;
    ModOffer offer_;
    int listen_token_ = 0;
    tk::Widget meta_, version_lbl_, install_btn_, remove_btn_, cancel_btn_, partial_lbl_;
    tk::Widget progress_row_, progress_bar_, progress_lbl_;
};

}  // namespace velmora::ui
