// What the launcher tells the user in a message box after a piece of work
// (the game start, a mod's file check, the cache clean-up): an information
// box, or a warning box when something went wrong.
#pragma once

#include <string>

#include "launcher/game/mod_file_check.hpp"
#include "ui/tk/dialogs.hpp"

namespace velmora::ui {

using Notice = launcher::CheckNotice;  // {warning, title, message}

// Shows `notice` over the window whose Tk path is `parent`.
void show_notice(tk::Dialogs& dialogs, const Notice& notice, const std::string& parent);

}  // namespace velmora::ui
