// The program start: application identity, settings folder, root window,
// main window and event loop, and the one error box when any of it fails.
#pragma once

#include <exception>
#include <string>

namespace velmora::ui {

inline constexpr const char* APP_USER_MODEL_ID = "velmora.launcher.desktop.v1";
inline constexpr const char* ERROR_BOX_TITLE = "Velmora Başlatıcı Hatası";
inline constexpr const char* ERROR_BOX_INTRO = "Başlatıcı çalışırken beklenmeyen bir hata oluştu:";

// "{trace}\n{kind}: {message}" for an escaped error; the trace is there where
// the error carries one (Tcl's errorInfo).
std::string describe_error(const std::exception& error);

int run_launcher(const char* argv0);

}  // namespace velmora::ui
