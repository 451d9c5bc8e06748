// The install record, `installed_mods.json` beside the settings file: what
// the launcher installed, per mod its id, version and each file's path, size
// and digest. It is written whole (replaced atomically by the caller) in the
// settings file's layout and read with the settings file's bounds. Nothing
// read is trusted blindly: a malformed entry is dropped, and a recorded mod
// counts as installed only while the disk shows its files at their sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/install_manifest.hpp"

namespace velmora::mods {

inline constexpr const char* INSTALL_RECORD_FILE_NAME = "installed_mods.json";
// The value of the record's "format" member; a record of another format is
// not read.
inline constexpr const char* INSTALL_RECORD_FORMAT = "velmora-installed-mods-v1";

struct RecordedFile {
    std::string path;  // "/" between folders
    std::uint64_t size = 0;
    std::string sha256;  // lower case
    bool operator==(const RecordedFile&) const = default;
};

struct RecordedMod {
    std::string id;
    std::string version;
    std::vector<RecordedFile> files;  // sorted by the bytes of their paths
    bool operator==(const RecordedMod&) const = default;
};

struct InstallRecord {
    std::vector<RecordedMod> mods;  // sorted by id, one entry per id

    const RecordedMod* find(std::string_view id) const;
    // Adds the mod or replaces the entry of its id.
    void put(RecordedMod mod);
    void remove(std::string_view id);
    bool operator==(const InstallRecord&) const = default;
};

// The entry a manifest's files make once installed.
RecordedMod recorded_mod(const InstallManifest& manifest);

// The file's bytes: {"format": ..., "mods": [{"id", "version", "files":
// [{"path", "size", "sha256"}]}]} in the settings file's layout (two-blank
// indentation, CR LF), mods sorted by id and files by path, so the same
// record always gives the same bytes. Throws std::length_error when the
// bytes would exceed core::MAX_SETTINGS_FILE_BYTES (the reader's bound):
// such a record is never written.
std::string format_install_record(const InstallRecord& record);

// The record the bytes hold. Bytes over core::MAX_SETTINGS_FILE_BYTES, not
// UTF-8, not JSON, over the JSON reader's limits, or of another format give
// an empty record. An entry with an invalid id, version, path, size or
// digest, no files, more than MAX_INSTALL_FILES, or two paths naming one
// file is dropped; so are all entries of an id that appears twice.
InstallRecord read_install_record(std::string_view bytes);

// The size of the file at a "/" path beneath the mods folder, as the disk
// shows it; nothing when it does not exist (or is not a file).
using SizeOnDisk = std::function<std::optional<std::uint64_t>(const std::string& path)>;

// True when every recorded file of the mod exists at its recorded size. A
// record that does not match the disk means the mod is not installed.
bool is_installed_on_disk(const RecordedMod& mod, const SizeOnDisk& size_on_disk);

// The paths among `paths` that clash with the files the record lists for a
// mod other than `id`, compared as Windows compares them: the same file, a
// file where such a file needs a folder, or a folder of such a file. An
// install of `id` must not touch them.
std::vector<std::string> paths_of_other_mods(const InstallRecord& record, std::string_view id,
                                             const std::vector<std::string>& paths);

}  // namespace velmora::mods
