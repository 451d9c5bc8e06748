#include "launcher/temp_cleanup.hpp"

#include "launcher/running_downloads.hpp"

namespace velmora::launcher {

CleanupResult clean_temporary_files(platform::Platform& platform, std::string_view app_name) {
    CleanupResult result;
    std::string folder = platform.temp_folder();
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform.list_folder(folder);
    } catch (const platform::PlatformError&) {
        return result;
    }
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::FileKind::file && entry.kind != platform::FileKind::link) continue;
        if (!is_launcher_leftover(entry.name, app_name)) continue;
        const std::string path = folder + entry.name;
        if (is_running_download(path)) continue;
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
