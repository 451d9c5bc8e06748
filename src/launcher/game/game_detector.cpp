/*
 * Finds the game's folder, prepares its mods folder and starts the game. Both launch_game and
 * get_game_mods_directory accept a folder from the caller and turn to detect_the_bus_directory
 * when there is none. On Windows paths that search goes from the surest source to the weakest: the
 * uninstall entries, the Steam libraries, then fixed folder names on each drive. Host paths are
 * handed to the Linux functions instead. Nothing found is remembered, so a second call repeats the
 * search and may answer differently after a drive or folder has gone.
 */
#include "launcher/game/game_detector.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <span>

#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "core/text_lines.hpp"
#include "core/windows_path.hpp"
#include "launcher/game/steam_linux.hpp"
#include "launcher/game/steam_start_linux.hpp"

namespace velmora::launcher {
namespace {

using platform::Platform;
using platform::RegistryHive;

// One registry value to try. Both texts are views, so whoever builds an entry must keep the
// strings alive while it is used.
struct RegistryLocation {
    RegistryHive hive;
    std::string_view key;
    std::string_view value;
};

// Ends in a blank on purpose: the app ID is appended directly to form the key's last component.
constexpr std::string_view UNINSTALL_SUFFIX = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App ";

constexpr std::array<std::string_view, 3> STEAM_SUBPATHS = {
    "Program Files (x86)\\Steam",
    "Program Files\\Steam",
    "Steam",
};

constexpr std::array<std::string_view, 3> LIBRARY_SUBPATHS = {
    "SteamLibrary\\steamapps",
    "Program Files (x86)\\Steam\\steamapps",
    "Steam\\steamapps",
};

constexpr std::array<std::string_view, 5> GAME_SUBPATHS = {
    "SteamLibrary\\steamapps\\common\\The Bus",
    "Games\\The Bus",
    "Oyunlar\\The Bus",
    "Program Files (x86)\\Steam\\steamapps\\common\\The Bus",
    "The Bus",
};

// Written in lower case because normalize_game_base_dir lowers each path component before looking
// it up here.
constexpr std::array<std::string_view, 4> STRIPPED_NAMES = {"~mods", "paks", "content", "thebus"};

const std::string STEAM_LAUNCH_MESSAGE = "Steam üzerinden The Bus (App ID: " + std::string(STEAM_APP_ID) + ") başlatılıyor...";

void write_line(core::DiagnosticSink& out, const std::string& line) { core::write_diagnostic_line(out, line); }

std::string error_text(const std::exception& error) { return error.what(); }

// The value's data as a normalised path when it is not empty and exists.
std::optional<std::string> existing_registry_path(Platform& platform, const RegistryLocation& location) {
    // The raw data is tested for existence and only then normalised. An exception counts as a
    // missing value, so the caller simply goes on to its next location.
    try {
        std::optional<std::string> data = platform.read_registry_string(location.hive, location.key, location.value);
        if (!data || data->empty() || !platform.exists(*data)) return std::nullopt;
        return core::normalize_path(*data);
    } catch (...) {
        return std::nullopt;
    }
}

// Compares exact text, so two spellings of one folder that differ in letter case both stay in the
// list.
void append_unique(std::vector<std::string>& list, std::string entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
}

// The library folder that one line of libraryfolders.vdf names, before the
// existence test: the fourth double-quote field of a line that holds the
// quoted key "path" in any letter case.
std::optional<std::string> library_candidate(std::string_view raw_line) {
    const std::string_view line = core::trim_whitespace(raw_line);
    if (core::lower_for_ascii_match(line).find("\"path\"") == std::string::npos) return std::nullopt;
    std::size_t quote = 0;
    std::size_t field_start = 0;
    // Steps over three quotes. In "path"  "D:\Lib" they stand at positions 0, 5 and 8, so
    // field_start ends at 9, the first character of the value.
    for (int seen = 0; seen < 3; ++seen) {
        quote = line.find('"', field_start);
        if (quote == std::string_view::npos) return std::nullopt;  // fewer than four fields
        field_start = quote + 1;
    }
    // When the closing quote is missing, find gives npos and the minimum makes the field run to
    // the end of the line.
    const std::size_t field_end = std::min(line.find('"', field_start), line.size());
    const std::string_view field = line.substr(field_start, field_end - field_start);
    return core::join_path(core::normalize_path(field), "steamapps");
}

void read_library_file(Platform& platform, const std::string& file, std::vector<std::string>& list,
                       core::DiagnosticSink& out) {
    try {
        const std::vector<std::string> lines = core::decode_text_lines(platform.read_file(file, MAX_LIBRARY_FILE_BYTES));
        for (const std::string& line : lines) {
            std::optional<std::string> candidate = library_candidate(line);
            // A library that is still listed but whose folder is gone, for example on a removed
            // drive, is left out.
            if (candidate && platform.exists(*candidate)) append_unique(list, std::move(*candidate));
        }
    } catch (const std::exception& error) {
        // The error ends only the reading of this file. Entries already in the list stay, and
        // get_steam_library_folders goes on to scan the drives.
        write_line(out, "Steam vdf reading error: " + error_text(error));
    } catch (...) {
        write_line(out, "Steam vdf reading error: unknown error");
    }
}

// The first sub-path that exists on a drive, drive by drive (the drive is the
// outer loop), as joined.
std::optional<std::string> first_existing_on_drives(Platform& platform, const std::vector<std::string>& drives,
                                                    std::span<const std::string_view> subpaths) {
    // The last sub-path on C: is therefore preferred to the first sub-path on D:.
    for (const std::string& drive : drives)
        for (std::string_view sub : subpaths) {
            std::string candidate = core::join_path(drive, sub);
            if (platform.exists(candidate)) return candidate;
        }
    return std::nullopt;
}

// Folds an empty text into "no value", so that callers need a single test before they start the
// detection.
std::optional<std::string> non_empty(const std::optional<std::string>& text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

// Hands the Steam start address to the shell (on a Linux desktop: to the
// player's Steam through its programs); the error text when refused.
std::optional<std::string> open_steam_address(Platform& platform) {
    const std::string address = steam_launch_address();
    if (platform.path_style() == core::PathStyle::posix) return open_steam_address_on_linux(platform, address);
    try {
        platform.open_with_shell(address);
        // No value means success here; launch_game reads a value as the reason for the refusal.
        return std::nullopt;
    } catch (const std::exception& error) {
        return error_text(error);
    } catch (...) {
        return std::string("unknown error");
    }
}

// Starts the first executable candidate that exists under the game folder:
// the success result, or nothing when none started.
std::optional<LaunchResult> start_executable(Platform& platform, const std::optional<std::string>& custom_dir,
                                             core::DiagnosticSink& out) {
    // The detection runs only when no folder was given. A given folder that holds neither
    // executable ends in no result, not in a search elsewhere.
    std::optional<std::string> game_dir = non_empty(custom_dir);
    if (!game_dir) game_dir = detect_the_bus_directory(platform, out);
    if (!game_dir) return std::nullopt;
    // A folder from inside the game's tree works too: "C:\Games\The Bus\TheBus\Content" becomes
    // "C:\Games\The Bus" before the candidates are joined to it. The Windows form of the function
    // fits because launch_game comes here only for Windows paths.
    const std::string base = normalize_game_base_dir(*game_dir);
    const std::string candidates[] = {
        core::join_path(base, "TheBus.exe"),
        core::join_path(base, {"TheBus", "Binaries", "Win64", "TheBus-Win64-Shipping.exe"}),
    };
    // A candidate that exists but fails to start is reported, and the next one is tried.
    for (const std::string& executable : candidates) {
        if (!platform.exists(executable)) continue;
        try {
            platform::ProcessRequest request;
            request.application = executable;
            request.working_folder = core::parent_path(executable);
            // Detached and in a process group of its own, the game does not share the launcher's
            // console and is not reached by a Ctrl+C typed there.
            request.creation_flags = platform::DETACHED_PROCESS | platform::CREATE_NEW_PROCESS_GROUP;
            platform.start_process(request);
            return LaunchResult{true, "The Bus doğrudan başlatıldı: " + core::last_component(executable)};
        } catch (const std::exception& error) {
            write_line(out, "Direct exe launch error: " + error_text(error));
        } catch (...) {
            write_line(out, "Direct exe launch error: unknown error");
        }
    }
    return std::nullopt;
}

}  // namespace

// Tries all 26 letters in turn, so an existing A: or B: comes before C: in each search that walks
// the drives.
std::vector<std::string> get_installed_drives(Platform& platform) {
    std::vector<std::string> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // The braces list three characters and give "C:\". The backslash matters: on Windows "C:"
        // alone means the current folder of that drive, not its root.
        std::string root{letter, ':', '\\'};
        if (platform.exists(root)) drives.push_back(std::move(root));
    }
    return drives;
}

std::optional<std::string> find_the_bus_from_registry(Platform& platform) {
    const std::string app(STEAM_APP_ID);
    // The machine-wide entry comes first, then its counterpart under WOW6432Node, where 64-bit
    // Windows keeps the entries of 32-bit programs, and last the current user's own.
    const std::string keys[] = {
        "SOFTWARE\\" + std::string(UNINSTALL_SUFFIX) + app,
        "SOFTWARE\\WOW6432Node\\" + std::string(UNINSTALL_SUFFIX) + app,
        "Software\\" + std::string(UNINSTALL_SUFFIX) + app,
    };
    // These entries only view the strings in `keys`, which must outlive the loop; concatenations
    // written directly in this table would leave dangling views.
    const RegistryLocation locations[] = {
        {RegistryHive::local_machine, keys[0], "InstallLocation"},
        {RegistryHive::local_machine, keys[1], "InstallLocation"},
        {RegistryHive::current_user, keys[2], "InstallLocation"},
    };
    for (const RegistryLocation& location : locations)
        if (auto path = existing_registry_path(platform, location)) return path;
    return std::nullopt;
}

std::optional<std::string> find_steam_path(Platform& platform) {
    static constexpr RegistryLocation locations[] = {
        {RegistryHive::current_user, "Software\\Valve\\Steam", "SteamPath"},
        {RegistryHive::local_machine, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"},
        {RegistryHive::local_machine, "SOFTWARE\\Valve\\Steam", "InstallPath"},
    };
    // A value that names a folder no longer there is passed over, so an outdated entry does not
    // hide a good one further down or the folders tried on the drives.
    for (const RegistryLocation& location : locations)
        if (auto path = existing_registry_path(platform, location)) return path;
    // A drive root joined with these fixed names is already normal.
    return first_existing_on_drives(platform, get_installed_drives(platform), STEAM_SUBPATHS);
}

std::vector<std::string> get_steam_library_folders(Platform& platform, core::DiagnosticSink& out) {
    // Declared outside the try block so that the folders found before an exception are still
    // returned.
    std::vector<std::string> list;
    try {
        if (std::optional<std::string> steam = find_steam_path(platform)) {
            std::string own = core::join_path(*steam, "steamapps");
            // No test for duplicates is needed, as the list is still empty. Steam's own folder
            // thus comes first, ahead of the libraries named in its file.
            if (platform.exists(own)) list.push_back(own);
            const std::string file = core::join_path(own, "libraryfolders.vdf");
            if (platform.exists(file)) read_library_file(platform, file, list, out);
        }
        // The drives are scanned even when Steam was found, which adds libraries its file does not
        // name. They go to the end of the list, so detect_the_bus_directory tries them last.
        for (const std::string& drive : get_installed_drives(platform))
            for (std::string_view sub : LIBRARY_SUBPATHS) {
                std::string candidate = core::join_path(drive, sub);
                if (platform.exists(candidate)) append_unique(list, std::move(candidate));
            }
    } catch (...) {
        // Only memory exhaustion gets here; keep what was found.
    }
    return list;
}

std::optional<std::string> detect_the_bus_directory(Platform& platform, core::DiagnosticSink& out) {
    if (platform.path_style() == core::PathStyle::posix) return find_the_bus_on_linux(platform, out);
    try {
        // The registry search tested the text as stored but returns it normalised, so the
        // normalised path is tested once more before it is trusted as the answer.
        if (std::optional<std::string> installed = find_the_bus_from_registry(platform))
            if (platform.exists(*installed)) return installed;
        for (const std::string& library : get_steam_library_folders(platform, out)) {
            // The presence of the folder is enough; nothing inside it is looked at. The first
            // library that has it wins, so the order of the list decides between two
            // installations.
            std::string candidate = core::join_path(library, {"common", "The Bus"});
            if (platform.exists(candidate)) return core::normalize_path(candidate);
        }
        if (auto found = first_existing_on_drives(platform, get_installed_drives(platform), GAME_SUBPATHS))
            return core::normalize_path(*found);
    } catch (...) {
        // Only memory exhaustion gets here: no result.
    }
    return std::nullopt;
}

std::string normalize_game_base_dir(std::string_view path) {
    return normalize_game_base_dir(core::PathStyle::windows, path);
}

// Removes trailing components for as long as they are in STRIPPED_NAMES. "C:\Games\The
// Bus\TheBus\Content\Paks\~mods" loses four components and stops at "The Bus", because "the bus"
// with its blank is not "thebus". A matching name further up, behind a component that does not
// match, stays.
std::string normalize_game_base_dir(core::PathStyle style, std::string_view path) {
    std::string normalized = core::normalize_path(style, path);
    std::vector<std::string> parts = core::split_at_separators(style, normalized);
    while (!parts.empty()) {
        const std::string last = core::lower_for_ascii_match(parts.back());
        if (std::find(STRIPPED_NAMES.begin(), STRIPPED_NAMES.end(), last) == STRIPPED_NAMES.end()) break;
        parts.pop_back();
    }
    // A relative path such as "Content\Paks" loses all its components; the normalised input is
    // then returned instead of an empty path.
    if (parts.empty()) return normalized;
    // A POSIX root stays "/" when all below it is stripped.
    if (style == core::PathStyle::posix && parts.size() == 1 && parts.front().empty()) return "/";
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) (joined += core::path_separator(style)) += parts[i];
    return joined;
}

std::string get_game_mods_directory(Platform& platform, const std::optional<std::string>& the_bus_dir,
                                    core::DiagnosticSink& out) {
    const core::PathStyle style = platform.path_style();
    std::optional<std::string> base = non_empty(the_bus_dir);
    if (!base) base = detect_the_bus_directory(platform, out);
    if (base) {
        const std::string cleaned = normalize_game_base_dir(style, *base);
        // Only an existing game folder gets a mods folder. Without this test, create_folders could
        // build a new tree under an outdated path instead of leaving the choice to the fallback.
        if (platform.exists(cleaned)) {
            std::string mods = core::join_path(style, cleaned, {"TheBus", "Content", "Paks", "~mods"});
            try {
                platform.create_folders(mods);
                return mods;
            } catch (const platform::PlatformError& error) {
                // A refused permission gets a line of its own that names the folder. Each failure
                // caught here goes on to the Documents fallback below.
                if (error.reason() == platform::PlatformError::Reason::access_denied)
                    write_line(out, "Warning: Permission denied creating " + mods + ", falling back to Documents.");
                else
                    write_line(out, "Warning: Error creating mods directory: " + error_text(error));
            } catch (const std::exception& error) {
                write_line(out, "Warning: Error creating mods directory: " + error_text(error));
            }
        }
    }
    std::string home;
    try {
        home = platform.home_folder();
    } catch (...) {
        // No home folder: the fallback is taken relative to the working folder.
    }
    std::string fallback = core::join_path(style, home, {"Documents", "Velmora_Mods"});
    try {
        platform.create_folders(fallback);
    } catch (...) {
        // The fallback's creation may fail silently; its path is still the answer.
    }
    return fallback;
}

// Steam is asked once in either order: before the executable when `prefer_steam` is set, after it
// otherwise. The executable is tried in between only for Windows paths.
LaunchResult launch_game(Platform& platform, const std::optional<std::string>& custom_dir, core::DiagnosticSink& out,
                         bool prefer_steam) {
    if (prefer_steam) {
        std::optional<std::string> refusal = open_steam_address(platform);
        // Success means that the address was accepted; whether the game then really runs is not
        // checked.
        if (!refusal) return {true, STEAM_LAUNCH_MESSAGE};
        write_line(out, "Steam protocol launch failed, falling back to direct exe: " + *refusal);
    }

    // A Windows executable is started only where paths are Windows paths;
    // on a Linux desktop Steam alone starts the game.
    if (platform.path_style() == core::PathStyle::windows)
        if (auto started = start_executable(platform, custom_dir, out)) return *started;

    // With `prefer_steam` set, Steam has already refused above and is not asked again; its reason
    // is then found only in the diagnostic line.
    if (!prefer_steam) {
        std::optional<std::string> refusal = open_steam_address(platform);
        if (!refusal) return {true, STEAM_LAUNCH_MESSAGE};
        return {false, "Oyun başlatılamadı: " + *refusal};
    }
    return {false, "The Bus oyun dizini veya Steam başlatıcısı bulunamadı."};
}

}  // namespace velmora::launcher
