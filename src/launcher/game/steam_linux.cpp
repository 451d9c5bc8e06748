/*
 * Works from fixed places under the home folder towards one game folder: candidate roots are
 * narrowed to those with a steamapps folder, each root contributes the libraries its vdf names
 * plus itself, and the libraries are tried in order until one holds the game. The two text parsers
 * touch no disk; the functions around them do the reading and hand them the text. A file that
 * cannot be read costs a diagnostic line and the search goes on with what is left, so the public
 * searches answer with a shorter list or nothing instead of throwing.
 */
#include "launcher/game/steam_linux.hpp"

#include <algorithm>
#include <exception>

#include "core/diagnostic_line.hpp"
#include "core/keyvalues.hpp"
#include "core/posix_path.hpp"
#include "core/utf8.hpp"
#include "core/windows_path.hpp"  // lower_for_ascii_match
#include "launcher/game/game_detector.hpp"

namespace velmora::launcher {
namespace {

using platform::Platform;

constexpr std::string_view FLATPAK_APP = ".var/app/com.valvesoftware.Steam";

// Keeps the first position of an entry, which is what makes list order the search order. The
// comparison is by exact text, so two spellings of one folder, or a link and its target, both
// stay.
void append_unique(std::vector<std::string>& list, std::string entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
}

// Only the pair's key is lowered, so `lower_key` must already be lower-case: "InstallDir" in the
// file matches "installdir", while passing "InstallDir" here would match nothing.
bool key_is(const core::KeyValue& pair, std::string_view lower_key) {
    return core::lower_for_ascii_match(pair.key) == lower_key;
}

// The whole of `name` in `folder`, opened without following a link at the
// file itself (links at or above the folder are followed: ~/.steam/steam is
// one); a file over max_bytes is refused. Throws PlatformError.
std::string read_beneath(const Platform& platform, const std::string& folder, std::string_view name,
                         std::size_t max_bytes) {
    std::unique_ptr<platform::InputFile> file = platform.open_file_beneath(folder, name);
    std::string data;
    char buffer[16384];
    while (std::size_t n = file->read(buffer, sizeof buffer)) {
        data.append(buffer, n);
        // Tested after each chunk, so the text never grows more than one buffer past the limit,
        // whatever size the file has. A file of exactly max_bytes still passes.
        if (data.size() > max_bytes)
            throw platform::PlatformError("File too large: '" + core::join_posix_path(folder, name) + "'");
    }
    return data;
}

std::string error_text(const std::exception& error) { return error.what(); }

// The libraries one Steam root's libraryfolders.vdf names, appended to `list`.
void read_root_libraries(Platform& platform, const std::string& steamapps, std::vector<std::string>& list,
                         core::DiagnosticSink& out) {
    // A root without this file is an ordinary case and gets no diagnostic line; the caller still
    // adds the root's own steamapps.
    if (!platform.exists(core::join_posix_path(steamapps, "libraryfolders.vdf"))) return;
    try {
        const VdfLibraries named =
            library_folders_from_vdf(read_beneath(platform, steamapps, "libraryfolders.vdf", MAX_LIBRARY_FILE_BYTES));
        // The vdf can name a library that is no longer there, such as one on a drive not mounted
        // now. "/mnt/games" becomes "/mnt/games/steamapps" and is kept only if that folder exists.
        for (const std::string& folder : named.folders) {
            std::string library = core::join_posix_path(folder, "steamapps");
            if (platform.is_directory(library)) append_unique(list, std::move(library));
        }
        // Reported after the loop because a fault does not void the folders read before it; those
        // are already in `list`.
        if (named.fault) core::write_diagnostic_line(out, "Steam vdf reading error: " + *named.fault);
    } catch (const std::exception& error) {
        core::write_diagnostic_line(out, "Steam vdf reading error: " + error_text(error));
    }
}

// The game's folder in one library, or nothing.
std::optional<std::string> game_in_library(Platform& platform, const std::string& steamapps,
                                           core::DiagnosticSink& out) {
    const std::string manifest_name = "appmanifest_" + std::string(STEAM_APP_ID) + ".acf";
    std::vector<std::string> names;
    if (platform.exists(core::join_posix_path(steamapps, manifest_name))) {
        try {
            if (auto named = install_dir_from_manifest(
                    read_beneath(platform, steamapps, manifest_name, MAX_APP_MANIFEST_BYTES)))
                names.push_back(std::move(*named));
        } catch (const std::exception& error) {
            core::write_diagnostic_line(out, "Steam manifest reading error: " + error_text(error));
        }
    }
    // Comes after the manifest's name so that it is only a fallback, also when the manifest is
    // absent, unreadable or names nothing usable. If the manifest itself says "The Bus", the
    // folder is not tested twice.
    append_unique(names, "The Bus");
    for (const std::string& name : names) {
        const std::string game = core::join_posix_path(steamapps, {"common", name});
        // A manifest alone proves nothing: the folder it names has to exist, or the next name is
        // tried and then the caller's next library.
        if (platform.is_directory(game)) return core::normalize_posix_path(game);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> linux_steam_root_candidates(const Platform& platform) {
    std::string home;
    try {
        home = platform.home_folder();
    } catch (...) {
        // No home folder: only an absolute $XDG_DATA_HOME is left.
    }
    // If home_folder() threw, `home` is still empty, which is not an absolute path, so one test
    // covers both a failed lookup and a relative home.
    const bool home_known = core::is_absolute_posix_path(home);
    std::optional<std::string> data_home = platform.environment("XDG_DATA_HOME");
    // A relative $XDG_DATA_HOME is treated like an unset one. With home "/home/a" the default
    // becomes "/home/a/.local/share"; with no usable home either, there is no data folder and its
    // candidate is left out.
    if (!data_home || !core::is_absolute_posix_path(*data_home))
        data_home = home_known ? std::optional(core::join_posix_path(home, {".local", "share"})) : std::nullopt;

    std::vector<std::string> candidates;
    if (home_known) {
        candidates.push_back(core::join_posix_path(home, {".steam", "steam"}));
        candidates.push_back(core::join_posix_path(home, {".steam", "root"}));
    }
    if (data_home) candidates.push_back(core::join_posix_path(*data_home, "Steam"));
    if (home_known) {
        candidates.push_back(core::join_posix_path(home, {FLATPAK_APP, ".local/share/Steam"}));
        candidates.push_back(core::join_posix_path(home, {FLATPAK_APP, "data/Steam"}));
        candidates.push_back(core::join_posix_path(home, "snap/steam/common/.local/share/Steam"));
    }
    std::vector<std::string> roots;
    // Normalised before the comparison, so that different spellings of one path meet. If
    // $XDG_DATA_HOME is the Flatpak client's own "data" folder, its "Steam" equals a later Flatpak
    // candidate and is listed once, at the earlier place.
    for (const std::string& candidate : candidates) append_unique(roots, core::normalize_posix_path(candidate));
    return roots;
}

VdfLibraries library_folders_from_vdf(std::string_view text) {
    VdfLibraries result;
    core::KeyValuesText read = core::read_keyvalues(text);
    for (const core::KeyValue& pair : read.pairs) {
        // A "path" outside any block is skipped; inside blocks the depth does not matter and
        // neither does the name of the enclosing block.
        if (pair.depth == 0 || !key_is(pair, "path")) continue;
        const std::string& path = pair.value;
        // Bad entries are passed over one by one, so a single unusable path does not cost the
        // libraries listed after it.
        if (!core::is_valid_utf8(path) || !core::is_absolute_posix_path(path) ||
            path.find('\0') != std::string::npos)
            continue;
        append_unique(result.folders, core::normalize_posix_path(path));
    }
    result.fault = std::move(read.fault);
    return result;
}

std::optional<std::string> install_dir_from_manifest(std::string_view text) {
    const core::KeyValuesText read = core::read_keyvalues(text);
    for (const core::KeyValue& pair : read.pairs) {
        // Only depth 1 counts, so an "installdir" in a nested block cannot stand in for the game's
        // own. The outer block's name is not compared.
        if (pair.depth != 1 || !key_is(pair, "installdir")) continue;
        const std::string& name = pair.value;
        // The value must be a single path component, since it is joined below steamapps/common and
        // a slash or ".." could lead out of it. The explicit length 2 keeps the NUL in the search
        // set; without it the view would end at the slash. The first "installdir" decides: if it
        // fails here, later ones are not looked at.
        if (name.empty() || name == "." || name == ".." || !core::is_valid_utf8(name) ||
            name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
            return std::nullopt;
        return name;
    }
    return std::nullopt;
}

std::vector<std::string> linux_steam_libraries(Platform& platform, core::DiagnosticSink& out) {
    // Declared outside the try block so that the libraries gathered before an exception are still
    // returned.
    std::vector<std::string> list;
    try {
        for (const std::string& root : linux_steam_root_candidates(platform)) {
            const std::string steamapps = core::join_posix_path(root, "steamapps");
            if (!platform.is_directory(steamapps)) continue;
            // Named libraries go in before the root's own steamapps. Where the vdf also names the
            // root itself, the append below changes nothing and the root keeps its place from the
            // file.
            read_root_libraries(platform, steamapps, list, out);
            append_unique(list, steamapps);
        }
    } catch (...) {
        // Only memory exhaustion gets here; keep what was found.
    }
    return list;
}

std::optional<std::string> find_the_bus_on_linux(Platform& platform, core::DiagnosticSink& out) {
    try {
        // The full list of libraries is built before the first one is looked into, so diagnostics
        // about any vdf come out even when the first library has the game.
        for (const std::string& library : linux_steam_libraries(platform, out))
            if (auto game = game_in_library(platform, library, out)) return game;
    } catch (...) {
        // Only memory exhaustion gets here: no result.
    }
    return std::nullopt;
}

}  // namespace velmora::launcher
