// What a mod record offers to install: its `id`, its `version`, the files of
// its `files` list (read by launcher::read_file_list, the one reader of that
// list) with their sizes and resolved addresses, and its `files_signature`.
// Reading never throws and looks no deeper than the entries' own members;
// a list that could not be installed exactly as written is refused whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::mods {

struct InstallFile {
    std::string path;    // "/" between folders (with_slashes of the listed path)
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t size = 0;
    std::string url;     // the absolute address; empty when the list gives none
};

struct InstallManifest {
    std::string id;
    std::string version;
    std::vector<InstallFile> files;  // in list order
    // The record's `files_signature` as sent; null when the key is absent.
    nlohmann::json signature;

    // Every file has an address (and there is at least one file).
    bool installable() const;
    std::uint64_t total_size() const;
};

// Why a list with a valid id was refused.
enum class ManifestProblem {
    none,
    bad_list,        // launcher::read_file_list refused it (shape, digest, an unsafe path)
    unsafe_path,     // a path outside the install rules (mods/install_rules.hpp)
    duplicate_path,  // two paths naming one file, or a file where another needs a folder
    missing_size,    // an entry without `size`: its size is part of the signed text
    bad_version,     // no `version`, or one outside the install rules
    bad_url,         // an address resolve_file_url refuses
    missing_url,     // some entries have an address and others not
    too_many_files,  // more than MAX_INSTALL_FILES
    too_large,       // sizes that add up past 2^62 bytes
};

struct ManifestRead {
    enum class Kind {
        no_id,    // no valid `id`: not an install candidate; the file check works as before
        no_list,  // a valid id and no files: nothing to install
        invalid,  // refused; `problem` says why
        listed,   // `manifest` holds the list (see InstallManifest::installable)
    };
    Kind kind = Kind::no_id;
    ManifestProblem problem = ManifestProblem::none;
    InstallManifest manifest;
};

// Reads the install members of `mod`; `api_base_url` resolves addresses that
// are paths. A list without any address is still `listed` (its signature and
// digests serve the file check) but not installable.
ManifestRead read_install_manifest(const nlohmann::json& mod, std::string_view api_base_url);

}  // namespace velmora::mods
