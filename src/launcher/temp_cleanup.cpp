/*
 * Deletes the launcher's leftover files from the temporary folder and words the outcome for the
 * user. Each folder entry passes three filters in turn, its file kind, its name and whether
 * something is writing it, before removal is tried. The counts gathered on the way decide which
 * notice is shown.
 */
#include "launcher/temp_cleanup.hpp"

#include "launcher/running_downloads.hpp"
#include "transfer/partial_origin.hpp"

namespace velmora::launcher {

namespace {

// A file some download writes now, in this process or another launcher:
// the partial file holds the advisory lock while written, and its origin
// file goes with it.
bool is_being_written(const platform::Platform& platform, const std::string& path, LeftoverKind kind) {
    if (is_running_download(path)) return true;
    std::string written = path;
    // An origin file is judged by the lock on its partial file, whose path is the same without the
    // suffix. The subtraction relies on this kind being given only to names that end in the
    // suffix.
    if (kind == LeftoverKind::partial_origin) written.resize(path.size() - transfer::ORIGIN_SUFFIX.size());
    try {
        return platform.is_locked(written);
    } catch (const platform::PlatformError&) {
        return true;  // cannot tell: it stays
    }
}

}  // namespace

CleanupResult clean_temporary_files(platform::Platform& platform, std::string_view app_name) {
    CleanupResult result;
    std::string folder = platform.temp_folder();
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform.list_folder(folder);
    } catch (const platform::PlatformError&) {
        return result;
    }
    // Entry names are appended directly below, so the folder must end in a separator.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::FileKind::file && entry.kind != platform::FileKind::link) continue;
        const std::optional<LeftoverKind> kind = leftover_kind(entry.name, app_name);
        if (!kind) continue;
        const std::string path = folder + entry.name;
        if (is_being_written(platform, path, *kind)) continue;
        // The catch sits inside the loop, so one file that cannot be deleted does not stop the
        // rest. A removal result other than "removed" raises neither count.
        try {
            if (platform.remove_file_or_link(path) == platform::Removal::removed) ++result.removed;
        } catch (const std::exception&) {
            ++result.refused;  // in use or protected
        }
    }
    return result;
}

CheckNotice cleanup_notice(const CleanupResult& result) {
    // Any refusal decides the notice, whatever was removed: 5 removed and 2 refused reports only
    // the 2. With nothing found at all, the success text is shown.
    if (result.refused > 0)
        return {true, "Önbellek", std::to_string(result.refused) + " geçici dosya kullanımda olduğu için silinemedi."};
    return {false, "Önbellek", "Başlatıcı geçici indirme ve önbellek dosyaları başarıyla temizlendi."};
}

}  // namespace velmora::launcher
