/*
 * Turns one mod's JSON record into a checked list of files to install. read_install_manifest takes
 * the id first, then the file list from the launcher's reader, then the version, and hands the
 * list to read_files, which checks each entry's path, size and address and then the list as a
 * whole. The first broken rule ends the reading with its ManifestProblem. No state is kept between
 * calls.
 */
#include "mods/install_manifest.hpp"

#include "launcher/game/mod_file_check.hpp"
#include "mods/file_url.hpp"
#include "mods/install_rules.hpp"

namespace velmora::mods {
namespace {

using nlohmann::json;

constexpr std::uint64_t MAX_TOTAL_SIZE = std::uint64_t{1} << 62;

// The text of a member that holds text; empty otherwise.
std::string text_member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

// The files of a listed record, or the problem that refuses them.
ManifestProblem read_files(const launcher::FileList& list, std::string_view api_base_url,
                           std::vector<InstallFile>& files) {
    if (list.files.size() > MAX_INSTALL_FILES) return ManifestProblem::too_many_files;
    std::size_t with_url = 0;
    std::uint64_t total = 0;
    for (const launcher::ListedFile& listed : list.files) {
        if (!is_install_path(listed.path)) return ManifestProblem::unsafe_path;
        if (!listed.size) return ManifestProblem::missing_size;
        InstallFile file{with_slashes(listed.path), listed.sha256, *listed.size, {}};
        // total never passes the limit, so this subtraction cannot wrap. With 10 bytes left below
        // the limit, a file of 10 is taken and one of 11 refuses the list.
        if (file.size > MAX_TOTAL_SIZE - total) return ManifestProblem::too_large;
        total += file.size;
        if (listed.url) {
            const auto resolved = resolve_file_url(*listed.url, api_base_url);
            if (!resolved) return ManifestProblem::bad_url;
            file.url = *resolved;
            ++with_url;
        }
        files.push_back(std::move(file));
    }
    // Addresses come for all files or for none: of 3 files, 2 with an address refuse the list,
    // while 0 or 3 pass.
    if (with_url != 0 && with_url != files.size()) return ManifestProblem::missing_url;
    std::vector<std::string> paths;
    for (const InstallFile& file : files) paths.push_back(file.path);
    if (!are_distinct_install_paths(paths)) return ManifestProblem::duplicate_path;
    return ManifestProblem::none;
}

// Starts from a fresh result, so the id and the files read before the problem do not reach the
// caller.
ManifestRead refused(ManifestProblem problem) {
    ManifestRead read;
    read.kind = ManifestRead::Kind::invalid;
    read.problem = problem;
    return read;
}

}  // namespace

bool InstallManifest::installable() const {
    // Without this test an empty list would pass the loop below and count as installable.
    if (files.empty()) return false;
    for (const InstallFile& file : files)
        if (file.url.empty()) return false;
    return true;
}

std::uint64_t InstallManifest::total_size() const {
    std::uint64_t total = 0;
    for (const InstallFile& file : files) total += file.size;
    return total;
}

ManifestRead read_install_manifest(const json& mod, std::string_view api_base_url) {
    ManifestRead read;
    if (!mod.is_object()) return read;
    read.manifest.id = text_member(mod, "id");
    // Returns a blank result instead of `read`, which already holds the refused id text.
    if (!is_mod_id(read.manifest.id)) return {};

    const launcher::FileList list = launcher::read_file_list(mod);
    if (list.kind == launcher::FileList::Kind::none) {
        read.kind = ManifestRead::Kind::no_list;
        return read;
    }
    if (list.kind == launcher::FileList::Kind::invalid) return refused(ManifestProblem::bad_list);

    read.manifest.version = text_member(mod, "version");
    if (!is_install_version(read.manifest.version)) return refused(ManifestProblem::bad_version);
    const ManifestProblem problem = read_files(list, api_base_url, read.manifest.files);
    if (problem != ManifestProblem::none) return refused(problem);

    // An absent key leaves the signature null. An array or object becomes false, so it still
    // differs from no signature at all.
    const auto signature = mod.find("files_signature");
    // A container is no signature text either; a scalar says so without a copy.
    if (signature != mod.end()) read.manifest.signature = signature->is_structured() ? json(false) : *signature;
    read.kind = ManifestRead::Kind::listed;
    return read;
}

}  // namespace velmora::mods
