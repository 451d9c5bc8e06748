// The two small files through which a replaced launcher proves that it runs.
// Both are named after the replacement script "<app>_updater_<stamp>.bat"
// (the grammar of launcher/update/leftover_name.hpp) and live beside the update's
// other temporary files:
//   "<app>_updater_<stamp>.ok"      written by the new launcher once its
//                                    window has been up a few seconds (the
//                                    script passes the name to it in
//                                    VELMORA_UPDATE_MARKER);
//   "<app>_updater_<stamp>.failed"  written by the script when the new
//                                    launcher ended or stayed silent and the
//                                    old one was put back; it holds the
//                                    version that failed.
// A name from outside is taken only when it matches this grammar exactly,
// so it can never name a file elsewhere.
#pragma once

#include <string>
#include <string_view>

#include "launcher/update/leftover_name.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

// The environment variable that carries the health marker's name to the new
// launcher.
inline constexpr const char* UPDATE_MARKER_VARIABLE = "VELMORA_UPDATE_MARKER";
// How long the script waits for the health marker before it puts the old
// launcher back.
inline constexpr int HEALTH_CHECK_SECONDS = 60;
// The longest version a failure marker carries.
inline constexpr std::size_t MAX_MARKER_VERSION_LENGTH = 64;

// The marker of `kind` (health_marker or failure_marker) of the script named
// `script_name`: the script's stem with the marker's extension.
std::string marker_name(std::string_view script_name, LeftoverKind kind);

// True when `name` is a marker of `kind` by the leftover grammar.
bool is_marker_name(std::string_view name, LeftoverKind kind, std::string_view app_name = APP_NAME);

// True when a version text can stand in the script and in a failure marker
// unchanged: 1 to MAX_MARKER_VERSION_LENGTH characters, each an ASCII letter,
// a digit, '.', '-', '+' or '_'.
bool is_marker_version(std::string_view version);

// Where an update's temporary files and its markers go: the temporary
// folder, unless the replacement script cannot name a file there; then
// <executable's folder>\<app_name>_update when it can name that one (the
// folder is not created here). The temporary folder when neither can be named.
std::string update_files_folder(const platform::Platform& platform, std::string_view executable_path,
                                std::string_view app_name);

}  // namespace velmora::launcher
