// The file check behind a mod card's "Dosyaları Doğrula" button: hashes the
// mod's listed files on a worker thread, shows its progress on the button,
// and reports the result in a message box.
#pragma once

#include <string>

#include "launcher/mod_file_check.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

class VelmoraLauncher;

// The button's text while no check runs.
inline constexpr const char* VERIFY_BUTTON_TEXT = "🛠️  Dosyaları Doğrula";
// Its text while a check runs, at `percent` of the listed bytes.
std::string verify_progress_text(int percent);

// Makes `button` start the check of a mod's listed files (the mod shown as
// `title`; the list read from its record with launcher::read_file_list, which
// keeps no part of the record itself). While a check
// runs the button is disabled and shows its progress, at most ten times a
// second, and a second press does nothing. Destroying the button (leaving
// the view, closing the window) cancels a running check quietly.
void attach_mod_check(VelmoraLauncher& window, const tk::Widget& button, launcher::FileList files,
                      std::string title);

}  // namespace velmora::ui
