// Platform::replace_file_atomically, written once over the primitives.
#include <exception>
#include <string>
#include <vector>

#include "core/atomic_sibling.hpp"
#include "core/windows_path.hpp"
#include "platform/platform.hpp"

namespace velmora::platform {
namespace {

// Removes "<name>.tmp-<pid>" siblings in `folder` whose process is gone.
// Our own id's sibling can only be left by an earlier process that had the
// same id. A link there goes itself; nothing is followed.
void remove_stale_siblings(Platform& platform, const std::string& folder, const std::string& name) {
    std::vector<FolderEntry> entries;
    try {
        entries = platform.list_folder(folder);
    } catch (const PlatformError&) {
        return;  // creating the sibling tells what is wrong with the folder
    }
    const std::uint32_t own = platform.process_id();
    for (const FolderEntry& entry : entries) {
        if (entry.kind != FileKind::file && entry.kind != FileKind::link) continue;
        const auto process = core::atomic_sibling_process(name, entry.name);
        if (!process || (*process != own && platform.process_is_running(*process))) continue;
        try {
            platform.remove_file_or_link(core::join_path(folder, entry.name));
        } catch (const PlatformError&) {
            // in use or protected: it stays, and is not ours to fight over
        }
    }
}

void remove_quietly(Platform& platform, const std::string& path) noexcept {
    try {
        platform.remove_file_or_link(path);
    } catch (...) {
    }
}

}  // namespace

void Platform::replace_file_atomically(std::string_view path, std::string_view bytes) {
    const auto [folder, name] = core::split_path(path);
    remove_stale_siblings(*this, folder, name);
    const std::string sibling = core::join_path(folder, core::atomic_sibling_name(name, process_id()));
    {
        const std::unique_ptr<OutputFile> file = create_new_file(sibling);
        try {
            file->write(bytes);
            file->flush_to_disk();
            file->close();
        } catch (...) {
            try {
                file->close();
            } catch (...) {
            }
            remove_quietly(*this, sibling);
            throw;
        }
    }
    try {
        rename_replacing(sibling, path);
    } catch (...) {
        remove_quietly(*this, sibling);
        throw;
    }
}

}  // namespace velmora::platform
