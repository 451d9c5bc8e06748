#include "launcher/temp_cleanup.hpp"

#include "launcher/running_downloads.hpp"

namespace velmora::launcher {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "<digits>" or "<digits>_<digits>" (a taken name gets a counter), nothing else.
bool is_stamp(std::string_view text) {
    const std::size_t mark = text.find('_');
    const std::string_view seconds = text.substr(0, mark);
    const std::string_view counter = mark == std::string_view::npos ? std::string_view("0") : text.substr(mark + 1);
    auto all_digits = [](std::string_view part) {
        if (part.empty()) return false;
        for (char c : part)
            if (!is_digit(c)) return false;
        return true;
    };
    return all_digits(seconds) && all_digits(counter);
}

bool matches(std::string_view name, std::string_view app_name, std::string_view infix, std::string_view extension) {
    const std::size_t fixed = app_name.size() + infix.size() + extension.size();
    if (name.size() <= fixed) return false;
    if (name.substr(0, app_name.size()) != app_name) return false;
    name.remove_prefix(app_name.size());
    if (name.substr(0, infix.size()) != infix) return false;
    name.remove_prefix(infix.size());
    if (name.substr(name.size() - extension.size()) != extension) return false;
    name.remove_suffix(extension.size());
    return is_stamp(name);
}

}  // namespace

bool is_launcher_leftover(std::string_view name, std::string_view app_name) {
    return matches(name, app_name, "_update_", ".exe") || matches(name, app_name, "_updater_", ".bat") ||
           // the replacement's markers (launcher/update_markers.hpp)
           matches(name, app_name, "_updater_", ".ok") || matches(name, app_name, "_updater_", ".failed");
}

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
        switch (platform.remove_file_or_link(path).kind) {
            case platform::RemoveResult::Kind::removed: ++result.removed; break;
            case platform::RemoveResult::Kind::missing: break;  // gone meanwhile
            case platform::RemoveResult::Kind::refused: ++result.refused; break;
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
