#include "launcher/update/temp_cleanup.hpp"

#include "core/path_style.hpp"
#include "transfer/partial_origin.hpp"

namespace velmora::launcher {

namespace {

// A file some download writes now, in this launcher or another: its open
// file holds the advisory lock, and a partial file's origin file goes with
// it. Throws when that cannot be told.
bool is_being_written(const platform::Platform& platform, const platform::FolderEntry& entry,
                      const std::string& path, LeftoverKind kind) {
    if (kind == LeftoverKind::partial_origin)
        return platform.is_locked(path.substr(0, path.size() - transfer::ORIGIN_SUFFIX.size()));
    return entry.kind == platform::FileKind::file && platform.is_locked(path);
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
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += core::path_separator(platform.path_style());  // a Linux desktop's own paths take a slash
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::FileKind::file && entry.kind != platform::FileKind::link) continue;
        const std::optional<LeftoverKind> kind = leftover_kind(entry.name, app_name);
        if (!kind) continue;
        const std::string path = folder + entry.name;
        try {
            if (is_being_written(platform, entry, path, *kind)) continue;  // not ours to remove
        } catch (const std::exception&) {
            ++result.refused;  // cannot tell: it stays
            continue;
        }
        try {
            if (platform.remove_file_or_link(path) == platform::Removal::removed) ++result.removed;
        } catch (const std::exception&) {
            ++result.refused;  // in use or protected
        }
    }
    return result;
}

CheckNotice cleanup_notice(const CleanupResult& result) {
    if (result.refused > 0)
        return {true, "Önbellek", std::to_string(result.refused) + " geçici dosya kullanımda olduğu için silinemedi."};
    return {false, "Önbellek", "Başlatıcı geçici indirme ve önbellek dosyaları başarıyla temizlendi."};
}

}  // namespace velmora::launcher
