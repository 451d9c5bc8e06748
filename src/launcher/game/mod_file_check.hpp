// The check of a mod's installed files against the file list of its library
// record: every listed file is hashed from the mods folder, in chunks, and
// compared by size and SHA-256 digest. Runs on a worker thread; the result
// says what the user is told.
//
// The record's optional `files`: an array of objects {"path": text,
// "sha256": 64 hexadecimal digits in any case, "size": whole number >= 0,
// optional, "url": text, optional}, `path` relative to the mods folder with
// "\" or "/" that stays beneath it (core::is_safe_relative_path). The check
// reads no `url`; the list keeps it for installing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.hpp"

namespace velmora::launcher {

struct ListedFile {
    std::string path;    // as listed
    std::string sha256;  // lower-case
    std::optional<std::uint64_t> size;
    // Where the file is fetched from, as listed (a text value only; other
    // values count as none). May carry a signed query: never shown or logged.
    std::optional<std::string> url;
};

struct FileList {
    enum class Kind {
        none,     // no `files`, `files` null, or an empty list
        invalid,  // not as described, or a path that could leave the mods folder
        listed,
    };
    Kind kind = Kind::none;
    std::vector<ListedFile> files;
};

// Reads the record's `files`. It looks no deeper than the entries' own
// members, so a hostile record nested a hundred thousand deep costs nothing.
FileList read_file_list(const nlohmann::json& mod);

struct ModCheckResult {
    enum class Kind { verified, damaged, no_list, invalid_list, cancelled };
    Kind kind = Kind::no_list;
    std::vector<std::string> bad_files;  // listed paths missing or different, in list order
};

// Listed bytes hashed so far and in all (the sizes found on disk).
using ModCheckProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Checks the mod's listed files under `mods_dir`. An invalid list reads
// nothing; without a mods folder every listed file counts as missing. A file
// is opened only beneath the mods folder and never through a link. Verified
// only when every listed file was read whole and matched.
ModCheckResult check_mod_files(const platform::Platform& platform, const std::string& mods_dir,
                               const FileList& list, const std::atomic<bool>* cancel = nullptr,
                               const ModCheckProgress& progress = {});
// The same for a record's list as read_file_list reads it.
ModCheckResult check_mod_files(const platform::Platform& platform, const std::string& mods_dir,
                               const nlohmann::json& mod, const std::atomic<bool>* cancel = nullptr,
                               const ModCheckProgress& progress = {});

// What the user is shown for a result: an information or a warning box.
// Nothing for a cancelled check.
struct CheckNotice {
    bool warning = false;
    std::string title;
    std::string message;
};
std::optional<CheckNotice> mod_check_notice(const std::string& mod_title, const ModCheckResult& result);

}  // namespace velmora::launcher
