// Finding The Bus on this machine, preparing its mods folder and starting
// it. Every operation reads the registry and the file system afresh through
// the platform, keeps no state and never fails outward: a failed step gives
// no result (or the fallback) and the search goes on. Diagnostic lines go to
// `out`. Paths follow the platform's path style: the Windows search (registry,
// Steam's folders, drives) where paths are Windows paths, the search of the
// player's own Steam (launcher/game/steam_linux.hpp) where they are the host's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic_sink.hpp"
#include "core/path_style.hpp"
#include "launcher/product.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

// The largest libraryfolders.vdf read; a larger one counts as unreadable.
inline constexpr std::size_t MAX_LIBRARY_FILE_BYTES = std::size_t{4} << 20;  // 4 MiB

// The drive roots ("C:\") that exist, in letter order.
std::vector<std::string> get_installed_drives(platform::Platform& platform);

// The game folder named by the game's uninstall entry, normalised.
std::optional<std::string> find_the_bus_from_registry(platform::Platform& platform);

// The Steam client's folder: its registry values first, then fixed folders
// on every drive.
std::optional<std::string> find_steam_path(platform::Platform& platform);

// The "steamapps" folders of every Steam library, in order of discovery,
// without two entries of identical text.
std::vector<std::string> get_steam_library_folders(platform::Platform& platform, core::DiagnosticSink& out);

// The game's installation folder, normalised, or nothing: the Windows search
// for Windows paths, find_the_bus_on_linux for host paths.
std::optional<std::string> detect_the_bus_directory(platform::Platform& platform, core::DiagnosticSink& out);

// Climbs from a folder inside the game's tree (TheBus, Content, Paks,
// ~mods) back to the installation folder. Pure text, with Windows rules
// unless a style is given.
std::string normalize_game_base_dir(std::string_view path);
std::string normalize_game_base_dir(core::PathStyle style, std::string_view path);

// The game's ~mods folder, created when missing, or the fallback folder
// Documents\Velmora_Mods under the home folder. An empty `the_bus_dir`
// counts as none and runs the detection.
std::string get_game_mods_directory(platform::Platform& platform, const std::optional<std::string>& the_bus_dir,
                                    core::DiagnosticSink& out);

struct LaunchResult {
    bool success;
    std::string message;  // Turkish, shown to the user as it stands
};

// Starts the game through Steam's start address, else its executable; a
// Windows executable is started only where paths are Windows paths, and on
// a Linux desktop the address goes to the player's Steam
// (launcher/game/steam_start_linux.hpp). An empty `custom_dir` counts as none and
// runs the detection. May wait seconds for the programs that take the
// address: call it off the interface thread.
LaunchResult launch_game(platform::Platform& platform, const std::optional<std::string>& custom_dir,
                         core::DiagnosticSink& out, bool prefer_steam = true);

}  // namespace velmora::launcher
