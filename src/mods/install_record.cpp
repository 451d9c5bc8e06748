/*
 * Keeps the list of installed mods in memory, turns it into the bytes of the record file and back,
 * and answers questions about it. Reading passes each entry through read_mod and read_file, which
 * apply the install rules again, and puts the survivors into the record; writing sorts a copy
 * first. Both directions rely on InstallRecord::put for the order by id and by path. The disk is
 * seen only through the caller's size function, and reading or writing the file itself is left to
 * the caller.
 */
#include "mods/install_record.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "core/settings_file.hpp"
#include "mods/install_rules.hpp"

namespace velmora::mods {
namespace {

using Json = nlohmann::ordered_json;

bool by_path(const RecordedFile& a, const RecordedFile& b) { return a.path < b.path; }

std::optional<RecordedFile> read_file(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto path = entry.find("path");
    const auto size = entry.find("size");
    const auto sha256 = entry.find("sha256");
    if (path == entry.end() || size == entry.end() || sha256 == entry.end()) return std::nullopt;
    // A size must be stored as a whole number without a sign: -1, 5.0 and "5" each drop the entry.
    // The types are tested before get, which would throw on a wrong one.
    if (!path->is_string() || !size->is_number_unsigned() || !sha256->is_string()) return std::nullopt;
    RecordedFile file{path->get<std::string>(), size->get<std::uint64_t>(), sha256->get<std::string>()};
    if (!is_install_path(file.path) || !is_lower_sha256(file.sha256)) return std::nullopt;
    file.path = with_slashes(file.path);
    return file;
}

std::optional<RecordedMod> read_mod(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto id = entry.find("id");
    const auto version = entry.find("version");
    const auto files = entry.find("files");
    if (id == entry.end() || version == entry.end() || files == entry.end()) return std::nullopt;
    if (!id->is_string() || !version->is_string() || !files->is_array()) return std::nullopt;
    RecordedMod mod{id->get<std::string>(), version->get<std::string>(), {}};
    if (!is_mod_id(mod.id) || !is_install_version(mod.version)) return std::nullopt;
    if (files->empty() || files->size() > MAX_INSTALL_FILES) return std::nullopt;
    std::vector<std::string> paths;
    for (const Json& item : *files) {
        auto file = read_file(item);
        // One bad file drops the whole mod, since a shortened list would pass for a complete
        // install with fewer files.
        if (!file) return std::nullopt;
        paths.push_back(file->path);
        mod.files.push_back(std::move(*file));
    }
    if (!are_distinct_install_paths(paths)) return std::nullopt;
    std::sort(mod.files.begin(), mod.files.end(), by_path);
    return mod;
}

}  // namespace

// The pointer leads into `mods`, so a later put or remove can leave it dangling or showing another
// mod.
const RecordedMod* InstallRecord::find(std::string_view id) const {
    for (const RecordedMod& mod : mods)
        if (mod.id == id) return &mod;
    return nullptr;
}

void InstallRecord::put(RecordedMod mod) {
    std::sort(mod.files.begin(), mod.files.end(), by_path);
    // The binary search needs `mods` sorted by id already, which holds as long as entries are
    // added through put. With "a" and "c" present, "b" lands at "c" and is inserted before it,
    // while a second "c" replaces the first.
    const auto at = std::lower_bound(mods.begin(), mods.end(), mod.id,
                                     [](const RecordedMod& m, const std::string& id) { return m.id < id; });
    if (at != mods.end() && at->id == mod.id) *at = std::move(mod);
    else mods.insert(at, std::move(mod));
}

void InstallRecord::remove(std::string_view id) {
    mods.erase(std::remove_if(mods.begin(), mods.end(), [&](const RecordedMod& m) { return m.id == id; }),
               mods.end());
}

RecordedMod recorded_mod(const InstallManifest& manifest) {
    RecordedMod mod{manifest.id, manifest.version, {}};
    for (const InstallFile& file : manifest.files) mod.files.push_back({with_slashes(file.path), file.size, file.sha256});
    std::sort(mod.files.begin(), mod.files.end(), by_path);
    return mod;
}

std::string format_install_record(const InstallRecord& record) {
    InstallRecord sorted;
    // Putting the mods one by one into a new record gives the sorted order even if the caller
    // filled `mods` by hand; of entries sharing an id, the last one stays.
    for (const RecordedMod& mod : record.mods) sorted.put(mod);
    Json mods = Json::array();
    for (const RecordedMod& mod : sorted.mods) {
        Json files = Json::array();
        for (const RecordedFile& file : mod.files)
            files.push_back(Json{{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}});
        mods.push_back(Json{{"id", mod.id}, {"version", mod.version}, {"files", std::move(files)}});
    }
    std::string bytes = core::format_settings(Json{{"format", INSTALL_RECORD_FORMAT}, {"mods", std::move(mods)}});
    // Checked on the finished bytes, because read_install_record gives an empty record for
    // anything longer, and every installed mod would then seem forgotten.
    if (bytes.size() > core::MAX_SETTINGS_FILE_BYTES)
        throw std::length_error("the install record would be larger than its reader reads");
    return bytes;
}

InstallRecord read_install_record(std::string_view bytes) {
    InstallRecord record;
    if (bytes.size() > core::MAX_SETTINGS_FILE_BYTES) return record;
    const Json parsed = core::parse_settings(bytes);
    const auto format = parsed.find("format");
    const auto mods = parsed.find("mods");
    // On a value that is not an object find gives end(), so a bare array or number also ends here
    // with an empty record.
    if (format == parsed.end() || *format != INSTALL_RECORD_FORMAT || mods == parsed.end() || !mods->is_array())
        return record;
    // Ids are counted over the whole list before any mod is put, because put would let a later
    // duplicate replace the earlier one. Only entries that read_mod accepts are counted: a valid
    // "a" beside a malformed "a" is kept, two valid ones are both dropped.
    std::map<std::string, int> seen;
    std::vector<RecordedMod> read;
    for (const Json& entry : *mods) {
        auto mod = read_mod(entry);
        if (!mod) continue;
        ++seen[mod->id];
        read.push_back(std::move(*mod));
    }
    for (RecordedMod& mod : read)
        if (seen[mod.id] == 1) record.put(std::move(mod));
    return record;
}

bool is_installed_on_disk(const RecordedMod& mod, const SizeOnDisk& size_on_disk) {
    // A mod without files would otherwise pass the loop and count as installed with nothing on
    // disk.
    if (mod.files.empty()) return false;
    for (const RecordedFile& file : mod.files) {
        const std::optional<std::uint64_t> size = size_on_disk(file.path);
        if (!size || *size != file.size) return false;
    }
    return true;
}

std::vector<std::string> paths_of_other_mods(const InstallRecord& record, std::string_view id,
                                             const std::vector<std::string>& paths) {
    // The other mods' files, and the folders those files need.
    std::unordered_set<std::string> files, folders;
    // Calls `each` with every parent folder of a key, outermost first: "a/b/c.pak" gives "a" and
    // then "a/b", never the file itself.
    const auto folders_of = [](const std::string& key, auto&& each) {
        for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
            each(key.substr(0, slash));
    };
    for (const RecordedMod& mod : record.mods) {
        if (mod.id == id) continue;
        for (const RecordedFile& file : mod.files) {
            const std::string key = install_path_key(file.path);
            files.insert(key);
            folders_of(key, [&](std::string folder) { folders.insert(std::move(folder)); });
        }
    }
    std::vector<std::string> clashing;
    for (const std::string& path : paths) {
        const std::string key = install_path_key(path);
        // Say another mod owns "data/x.pak". The path "Data/X.pak" clashes through `files`, and a
        // file named "data" through `folders`. "data/x.pak/y" clashes through its own parent
        // "data/x.pak" in the next line, while "data/z.pak" is free, since sharing a folder is
        // allowed.
        bool clash = files.count(key) != 0 || folders.count(key) != 0;
        folders_of(key, [&](const std::string& folder) { clash = clash || files.count(folder) != 0; });
        if (clash) clashing.push_back(path);
    }
    return clashing;
}

}  // namespace velmora::mods
