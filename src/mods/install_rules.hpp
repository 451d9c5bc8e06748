// The rules every installable name obeys, written once for the install list,
// the install record and the placement journal: a mod's id, its version text
// and the paths of its files. An install path is stricter than a path the
// file check accepts: it is the one plain form that the signed text, the
// record and the journal carry, and a name Windows creates as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::mods {

// The most files one mod installs, and the longest install path (bytes).
// They keep one mod's record and journal far below the settings file's
// size limit.
inline constexpr std::size_t MAX_INSTALL_FILES = 1000;
inline constexpr std::size_t MAX_INSTALL_PATH_BYTES = 240;
inline constexpr std::size_t MAX_MOD_ID_BYTES = 64;
inline constexpr std::size_t MAX_VERSION_BYTES = 64;

// The launcher's own working folder beneath the mods folder (staged files,
// backups, journals). No install path may lead into it.
inline constexpr std::string_view WORK_FOLDER = ".velmora";

// 1 to 64 of a-z, 0-9, '-' and '_'.
bool is_mod_id(std::string_view id);

// 1 to 64 bytes of valid UTF-8 without control characters: a line of the
// signed text and of the journal.
bool is_install_version(std::string_view version);

// A file path as an install list gives it, taken with "\" or "/" between
// folders: safe for the file check (core::is_safe_relative_path), at most
// MAX_INSTALL_PATH_BYTES, and in plain form: no empty or "." component, no
// control character, none of < > " | ? *, no component ending in a dot or a
// blank (Windows would create another name), and not inside WORK_FOLDER.
bool is_install_path(std::string_view path);

// The path with "/" between folders: the form of the signed text, the
// record and the journal.
std::string with_slashes(std::string_view path);

// The key under which Windows finds the same file: the "/" form with its
// letters folded to one case (ASCII, Latin-1, Latin Extended-A with the
// Turkish dotted and dotless i, Greek and Cyrillic). It folds at least as
// much as Windows does, so two paths with different keys never name the
// same file.
std::string install_path_key(std::string_view path);

// True when no two paths name the same file (by install_path_key) and no
// file stands where another path needs a folder ("a" beside "a/b.pak").
bool are_distinct_install_paths(const std::vector<std::string>& paths);

// A valid SHA-256 digest as the install members carry it: 64 lower-case
// hexadecimal digits.
bool is_lower_sha256(std::string_view digest);

}  // namespace velmora::mods
