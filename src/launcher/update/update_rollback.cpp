/*
 * Carries a failed update from marker files to the next update offer. At start-up
 * take_rollback_notice collects and removes the failure markers, merges their versions into the
 * list kept on disk and hands back the latest for the player's notice; decide_update_offer later
 * compares an offered version with such a list. Separately, report_update_health lets a freshly
 * started launcher create its health marker and then drop the backup. Both marker paths get their
 * folder from update_files_folder, so the app name must be the same throughout.
 */
#include "launcher/update/update_rollback.hpp"

#include <algorithm>
#include <utility>

#include "core/diagnostic_line.hpp"
#include "core/settings_file.hpp"
#include "core/version.hpp"
#include "core/path_style.hpp"
#include "launcher/update/update_markers.hpp"

namespace velmora::launcher {
namespace {

constexpr const char* FAILED_VERSIONS_KEY = "failed_versions";

// At most `limit` bytes of a regular file, never through a link at its name.
std::string read_small_file(const platform::Platform& platform, const std::string& folder, const std::string& name,
                            std::size_t limit) {
    auto file = platform.open_file_beneath(folder, name);
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    // One read may give fewer bytes than asked for, so reading goes on until the limit is full or
    // a read gives 0, taken as the end. The buffer is then cut to what arrived.
    while (filled < limit) {
        const std::size_t got = file->read(bytes.data() + filled, limit - filled);
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// Compares the parsed sequences, not the text, so two spellings that parse alike count as one
// version, both in the stored list and in the offer.
bool same_version(std::string_view a, std::string_view b) {
    return core::parse_version_tuple(a) == core::parse_version_tuple(b);
}

}  // namespace

std::string rollback_notice_text(std::string_view version) {
    return std::string(version) + " sürümü başlatılamadı; önceki sürüm geri yüklendi.";
}

bool report_update_health(platform::Platform& platform, std::string_view app_name) {
    const auto name = platform.environment(UPDATE_MARKER_VARIABLE);
    // The name comes from the environment, so it must pass the grammar before it is joined to a
    // folder and used to create a file.
    if (!name || !is_marker_name(*name, LeftoverKind::health_marker, app_name)) return false;
    const std::string executable = platform.executable_path();
    const std::string marker =
        core::join_path(platform.path_style(), update_files_folder(platform, executable, app_name), *name);
    try {
        auto file = platform.create_new_file(marker);
        file->write("ok\r\n");
        file->close();
    } catch (const platform::PlatformError& error) {
        // A file already under the name is what the script waits for all the
        // same; any other failure leaves no marker: the script puts the old
        // launcher back, so the backup stays.
        if (error.reason() != platform::PlatformError::Reason::already_exists) return false;
    }
    // Only now: a script that saw no marker still needs the backup.
    try {
        platform.remove_file_or_link(executable + ".old");
    } catch (const platform::PlatformError&) {
        // still held by the script's last move: the next update replaces it
    }
    // True even when the backup could not be removed: the result speaks of the marker alone.
    return true;
}

std::optional<std::string> read_failure_marker(std::string_view bytes) {
    // take_failure_markers reads up to one byte past the limit, so a longer file arrives as 257
    // bytes and is refused here instead of passing as a text cut at 256.
    if (bytes.size() > MAX_FAILURE_MARKER_BYTES) return std::nullopt;
    const std::string_view line = bytes.substr(0, bytes.find_first_of("\r\n"));
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    // For "  1.4.0 " the first non-blank is at 2 and the last at 6, so 6 - 2 + 1 = 5 characters
    // are kept. The last one surely exists, since a blank line has already returned.
    const std::string_view version = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    if (!is_marker_version(version)) return std::nullopt;
    return std::string(version);
}

std::vector<std::string> take_failure_markers(platform::Platform& platform, std::string_view app_name) {
    std::string folder = update_files_folder(platform, platform.executable_path(), app_name);
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform.list_folder(folder);
    } catch (const platform::PlatformError&) {
        return {};
    }
    // Pairs each name with its stamp for sorting. The stamp is dereferenced untested, so
    // leftover_stamp must give a value for every name that is_marker_name accepts.
    std::vector<std::pair<LeftoverStamp, std::string>> markers;
    for (const platform::FolderEntry& entry : entries)
        if (entry.kind == platform::FileKind::file && is_marker_name(entry.name, LeftoverKind::failure_marker, app_name))
            markers.emplace_back(*leftover_stamp(entry.name, app_name), entry.name);
    // Oldest first, whatever order the folder was listed in: take_rollback_notice takes the last
    // version as the latest, and the cap on the stored list drops from the front.
    std::sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> versions;
    for (const auto& [stamp, name] : markers) {
        const std::string path = core::join_path(platform.path_style(), folder, name);
        try {
            if (auto version = read_failure_marker(read_small_file(platform, folder, name, MAX_FAILURE_MARKER_BYTES + 1)))
                versions.push_back(std::move(*version));
        } catch (const platform::PlatformError&) {
            // unreadable: removed all the same
        }
        try {
            platform.remove_file_or_link(path);
        } catch (const platform::PlatformError&) {
            // read again at the next start
        }
    }
    return versions;
}

std::vector<std::string> parse_failed_versions(std::string_view bytes) {
    const core::Settings settings = core::parse_settings(bytes);
    std::vector<std::string> versions;
    const auto list = settings.find(FAILED_VERSIONS_KEY);
    if (list == settings.end() || !list->is_array()) return versions;
    for (const auto& item : *list)
        if (item.is_string() && is_marker_version(item.get_ref<const std::string&>()))
            versions.push_back(item.get<std::string>());
    // The list runs from oldest to latest, so the surplus goes from the front: of 18 versions the
    // first 2 are erased and the last 16 stay.
    if (versions.size() > MAX_FAILED_VERSIONS)
        versions.erase(versions.begin(), versions.end() - static_cast<std::ptrdiff_t>(MAX_FAILED_VERSIONS));
    return versions;
}

std::string format_failed_versions(const std::vector<std::string>& versions) {
    core::Settings settings = core::Settings::object();
    settings[FAILED_VERSIONS_KEY] = versions;
    return core::format_settings(settings);
}

std::vector<std::string> remember_failed_versions(std::vector<std::string> known,
                                                  const std::vector<std::string>& failed,
                                                  std::string_view current_version) {
    for (const std::string& version : failed) {
        // Erasing before appending keeps one entry per version and moves a repeated failure to the
        // latest place: known 1.2, 1.3 with failed 1.2 becomes 1.3, 1.2.
        std::erase_if(known, [&](const std::string& k) { return same_version(k, version); });
        known.push_back(version);
    }
    // Runs before the cap, so versions the running launcher has already reached take none of the
    // 16 places.
    std::erase_if(known, [&](const std::string& k) { return !core::is_newer_version(k, current_version); });
    if (known.size() > MAX_FAILED_VERSIONS)
        known.erase(known.begin(), known.end() - static_cast<std::ptrdiff_t>(MAX_FAILED_VERSIONS));
    return known;
}

std::vector<std::string> load_failed_versions(const platform::Platform& platform, const std::string& file) {
    if (!platform.exists(file)) return {};
    try {
        return parse_failed_versions(platform.read_file(file, MAX_FAILED_UPDATES_FILE_BYTES));
    } catch (const std::exception&) {
        return {};
    }
}

void save_failed_versions(platform::Platform& platform, const std::string& file,
                          const std::vector<std::string>& versions, core::DiagnosticSink& out) {
    // A failed save is only reported, so take_rollback_notice can still return the version to
    // show.
    try {
        platform.replace_file_atomically(file, format_failed_versions(versions));
    } catch (const std::exception& e) {
        core::write_diagnostic_line(out, "Update rollback save error: ", e.what());
    }
}

std::optional<std::string> take_rollback_notice(platform::Platform& platform, const std::string& file,
                                                std::string_view current_version, core::DiagnosticSink& out,
                                                std::string_view app_name) {
    // This call also removes the markers, which is why the notice appears once; from here on the
    // versions live in the returned list until the save below stores them.
    const std::vector<std::string> failed = take_failure_markers(platform, app_name);
    if (failed.empty()) return std::nullopt;
    save_failed_versions(platform, file,
                         remember_failed_versions(load_failed_versions(platform, file), failed, current_version), out);
    return failed.back();
}

UpdateOffer decide_update_offer(const UpdateInfo& info, const std::vector<std::string>& failed_versions) {
    // An empty list matches nothing, so the update is offered as usual.
    const bool failed_before = std::any_of(failed_versions.begin(), failed_versions.end(),
                                           [&](const std::string& v) { return same_version(v, info.version); });
    if (!failed_before) return UpdateOffer::offer;
    return info.is_mandatory ? UpdateOffer::offer_after_notice : UpdateOffer::skip;
}

}  // namespace velmora::launcher
