// The settings view: the game's installation folder, chosen by hand when
// detection found none or the wrong one (used at once, its mods folder
// prepared, and saved in the settings file), the clear-cache button and the
// support report's button.
// Built at once: nothing to fetch.
#pragma once

#include "ui/tk/widget.hpp"
#include "ui/views/view.hpp"

namespace velmora::ui {

class SettingsView final : public View {
public:
    using View::View;

    void open() override;
    // The browse button's action on the entry of the view that built it:
    // asks for a folder; a chosen one becomes the game folder, gets its mods
    // folder, is saved, shown in the entry and confirmed in a message box
    // (a warning that it holds for this run only when it could not be saved).
    void browse_game_dir(const tk::Widget& dir_entry);
    // The clear-cache button's action: removes the launcher's leftovers from
    // the temporary folder in the background, one clean-up at a time, and
    // reports the outcome.
    void clear_cache();
    // The support report button's action: makes the report in the
    // background, one at a time, showing the hashing's progress in
    // `status`; then tells where it is and opens its folder.
    void make_support_report(const tk::Widget& status);

private:
    // The folder row: the entry showing the folder and the browse button.
    void build_folder_row(const tk::Widget& card);
    // The support report's button and its progress line.
    void build_support_row(const tk::Widget& card);
};

}  // namespace velmora::ui
