// Finding The Bus in the player's own Steam on a Linux desktop or a Steam
// Deck, where paths are the host's own (PathStyle::posix). Steam lives in one
// of a few fixed places under the home folder (the native client, its
// ~/.steam links, the Flatpak and Snap clients); each such Steam root names
// its libraries in steamapps/libraryfolders.vdf, and each library names the
// game's folder in steamapps/appmanifest_491560.acf. Every read is bounded
// and opens no file through a link; nothing is written. Diagnostic lines go
// to `out`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic_sink.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

// The largest appmanifest read; a larger one counts as unreadable.
inline constexpr std::size_t MAX_APP_MANIFEST_BYTES = std::size_t{256} << 10;  // 256 KiB

// The folders where a Steam client may keep its data, in the order they are
// searched: ~/.steam/steam, ~/.steam/root, $XDG_DATA_HOME/Steam (default
// ~/.local/share/Steam), the Flatpak client's ~/.var/app/com.valvesoftware.Steam
// /.local/share/Steam and .../data/Steam, the Snap client's
// ~/snap/steam/common/.local/share/Steam. Only absolute home and data folders
// are used; no entry is listed twice.
std::vector<std::string> linux_steam_root_candidates(const platform::Platform& platform);

// The library folders named in a libraryfolders.vdf text: each "path" value
// that is valid UTF-8 and absolute, normalised, in file order. A path that is
// not absolute is ignored. `fault` tells why the text was read only in part.
struct VdfLibraries {
    std::vector<std::string> folders;
    std::optional<std::string> fault;
};
VdfLibraries library_folders_from_vdf(std::string_view text);

// The game's folder name under steamapps/common from an appmanifest text: the
// "installdir" of the "AppState" block, when it is one valid UTF-8 name (not
// empty, no slash, not "." or ".."); nothing otherwise.
std::optional<std::string> install_dir_from_manifest(std::string_view text);

// The "steamapps" folders of every Steam library, in search order: root by
// root, the libraries its libraryfolders.vdf names (file order), then the
// root's own steamapps; each one existing and listed once (exact text).
std::vector<std::string> linux_steam_libraries(platform::Platform& platform, core::DiagnosticSink& out);

// The game's folder in the first library that holds it: the manifest's
// installdir under steamapps/common, else "common/The Bus". Normalised.
std::optional<std::string> find_the_bus_on_linux(platform::Platform& platform, core::DiagnosticSink& out);

}  // namespace velmora::launcher
