// Where the launcher keeps its own files. On Windows, and wherever paths are
// Windows paths, the settings folder is Velmora under APPDATA, else under the
// home folder. On a Linux desktop (host paths) it is Velmora under APPDATA
// when that is set, else under $XDG_CONFIG_HOME (default ~/.config), where
// Linux programs keep their settings; a settings file that an earlier
// launcher left in ~/Velmora is taken over once, while the new one does not
// exist yet. The records the launcher keeps beside its settings go into the
// same folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/diagnostic_sink.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

inline constexpr const char* SETTINGS_FILE_NAME = "launcher_config.json";

// The settings folder (not created).
std::string settings_folder(const platform::Platform& platform);

// The folder of the launcher's log (not created): "logs" in the settings
// folder on Windows (and wherever paths are Windows paths), and on a Linux
// desktop "velmora/logs" under $XDG_STATE_HOME (default ~/.local/state),
// where Linux programs keep their logs; there, as for the settings, an
// APPDATA that is set wins ("Velmora/logs" under it), so a run given its own
// APPDATA keeps all its files there.
std::string log_folder(const platform::Platform& platform);

// Where a file made for the player to send on (the support report) goes:
// the Downloads folder the system names (Windows' known folder), on a Linux
// desktop the XDG download folder that ~/.config/user-dirs.dirs names
// ($XDG_CONFIG_HOME/user-dirs.dirs), when that folder exists; else the
// settings folder.
std::string downloads_folder(const platform::Platform& platform);

// The settings file an earlier launcher kept elsewhere, when this host has
// one: ~/Velmora/launcher_config.json on a Linux desktop without APPDATA.
std::optional<std::string> former_settings_file(const platform::Platform& platform);

// Creates the settings folder (a failure shows later as a save error) and,
// when no settings file is there yet but a former one exists, copies the
// former one's bytes in one atomic step, so the launcher reads it and later
// saves go to the new place; the former file stays as it was. Returns the
// settings file's path. A former file that cannot be read (not a regular
// file, too large) is left alone with the line "Config migration error: {e}".
std::string prepare_settings_file(platform::Platform& platform, core::DiagnosticSink& out);

// The full path of a resource file shipped with the launcher (the window
// icon): beside the executable; on a Linux desktop, when it is not there,
// in the installed share/velmora folder (<executable's folder>/../share/velmora).
// The file need not exist; the caller tests for it.
std::string resource_path(const platform::Platform& platform, std::string_view name);

}  // namespace velmora::launcher
