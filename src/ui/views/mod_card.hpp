// One mod of the library view: its title, description and version tag, the
// file check's button ("Dosyaları Doğrula") and the start button.
//
// The card is an object owned by its file-check button's command, so it
// lives exactly as long as its widgets: clearing the view frees it, and a
// running file check ends quietly with it. Its buttons' looks follow its
// phase, applied in one place (`apply`); a new phase (installing, update
// offered, repair offered, ...) is one more case there, with its buttons in
// the button row and a progress row in the text column under the version tag.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/mod_file_check.hpp"
#include "ui/background.hpp"
#include "ui/launcher_context.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

// The file check's button text while no check runs.
inline constexpr const char* VERIFY_BUTTON_TEXT = "🛠️  Dosyaları Doğrula";
// Its text while a check runs, at `percent` of the listed bytes.
std::string verify_progress_text(int percent);

class ModCard {
public:
    enum class Phase {
        ready,     // both buttons usable
        checking,  // the file check runs; its button shows the progress
    };

    // What the card uses of the view around it; all of it outlives the card.
    struct Host {
        tk::Interp& interp;
        const LauncherContext& context;
        const LauncherState& state;  // the mods folder to check
        const Background& background;
        std::string dialog_parent;
        std::function<void()> launch;  // the start button's action
    };

    // Builds the card for `mod` in `parent`, not yet placed. Returns it for
    // placing and fitting; the widgets keep it alive.
    static std::shared_ptr<ModCard> create(const Host& host, const tk::Widget& parent, const nlohmann::json& mod);

    ModCard(const Host& host, const nlohmann::json& mod);
    ModCard(const ModCard&) = delete;
    ModCard& operator=(const ModCard&) = delete;

    const tk::Widget& frame() const { return card_; }
    Phase phase() const { return phase_; }
    // Fits the title and the description to a card `width` pixels wide.
    void fit(int width) const;
    // The file check's button: checks the mod's listed files (read from its
    // record by launcher::read_file_list, which keeps no part of the record)
    // in the background, with progress at most ten times a second, then
    // reports in a message box. Does nothing while a check runs.
    void start_check();

private:
    void build(const tk::Widget& parent);
    void build_buttons();
    void build_texts();
    // Brings the buttons to `phase`; `percent` is the check's progress.
    void apply(Phase phase, int percent = 0);
    void finish_check();

    Host host_;
    std::string title_, description_, version_;
    launcher::FileList files_;
    tk::Widget card_, buttons_, verify_btn_, play_btn_, texts_, title_lbl_, description_lbl_;
    int buttons_width_ = 0;
    Phase phase_ = Phase::ready;
    // A round per file check; ends with the card.
    Liveness checks_;
};

}  // namespace velmora::ui
