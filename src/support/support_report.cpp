/*
 * Gathers logs, settings, the install record, the mods inventory and system facts, and writes them
 * as one new zip file. support_report_entries builds the named texts in memory, passing each
 * through hidden, and write_support_report packs them with ZipArchive before it touches the target
 * folder. Files that cannot be read are left out, while a cancel during the inventory ends the
 * whole report with nothing written. Progress comes from hashing the mods alone.
 */
#include "support/support_report.hpp"

#include "core/address_query.hpp"
#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "core/settings_file.hpp"
#include "core/time_text.hpp"
#include "launcher/log/log_file.hpp"
#include "mods/install_record.hpp"
#include "support/game_facts.hpp"
#include "support/mods_inventory.hpp"
#include "support/zip_archive.hpp"

namespace velmora::support {
namespace {

// The largest log file taken in (a log rotates at 1 MiB; a bigger one was
// not written by this launcher).
constexpr std::size_t MAX_LOG_BYTES = 4u << 20;

// A text as the report may hold it: no REST key, no address's query.
std::string hidden(std::string_view text, const std::string& secret) {
    // Queries are cut first, then the secret is hidden in what remains, which covers a key that
    // stands outside an address.
    return core::hide_secret(core::without_address_queries(text), secret);
}

// A small file's bytes, or nothing when it is not there or not readable.
std::optional<std::string> read_small(const platform::FileSystem& files, const std::string& path, std::size_t most) {
    if (files.file_kind(path) != platform::FileKind::file) return std::nullopt;
    try {
        return files.read_file(path, most);
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable: the report lists what it could read
    }
}

// Writes the same eight lines for each report; a fact that is missing gets a placeholder instead
// of dropping its line.
std::string system_text(const platform::Platform& platform, const ReportRequest& request) {
    const ReportFacts& facts = request.facts;
    const auto line = [](const char* name, const std::string& value) {
        return std::string(name) + ": " + core::one_line_text(value) + "\n";
    };
    std::string text;
    text += line("Rapor zamanı", core::iso8601_utc(request.now));
    text += line("Başlatıcı sürümü", facts.launcher_version);
    const std::string os = platform.os_version();
    text += line("İşletim sistemi", os.empty() ? UNKNOWN : os);
    text += line("Ekran ölçeği", facts.display_scale.empty() ? UNKNOWN : facts.display_scale);
    text += line("Oyun klasörü", facts.game_dir ? *facts.game_dir : "Tespit Edilemedi");
    // Without a game folder there is nothing to look up, so the build line falls back to UNKNOWN
    // as it does when the lookup finds none.
    const std::optional<std::string> build = facts.game_dir ? steam_build_of(platform, *facts.game_dir) : std::nullopt;
    text += line("Steam derlemesi", build ? *build : UNKNOWN);
    // Three states: the outer test asks whether the answer is known, the inner one what it is. A
    // known false prints "hayır", not UNKNOWN.
    text += line("Oyun çalışıyor", facts.game_running ? (*facts.game_running ? "evet" : "hayır") : UNKNOWN);
    text += line("Mod klasörü", facts.mods_dir);
    return text;
}

// The query is cut from each address here already, before the text as a whole passes through
// hidden.
std::string failures_text(const std::vector<net::RequestFailure>& failures) {
    std::string text = "zaman\tdurum\ttür\tadres\n";
    for (const net::RequestFailure& failure : failures)
        text += core::iso8601_utc(failure.time) + "\t" + std::to_string(failure.status) + "\t" + failure.kind + "\t" +
                core::one_line_text(core::address_without_query(failure.address)) + "\n";
    return text;
}

}  // namespace

std::string report_file_name(std::chrono::system_clock::time_point now, std::chrono::minutes utc_offset) {
    return "velmora-destek-" + core::compact_stamp(now, utc_offset) + ".zip";
}

std::optional<std::vector<ReportEntry>> support_report_entries(platform::Platform& platform,
                                                               const ReportRequest& request,
                                                               const ReportProgress& progress,
                                                               const std::atomic<bool>* cancel) {
    const core::PathStyle style = platform.path_style();
    std::vector<ReportEntry> entries;
    // Every entry must be added through this lambda, since it is the one place where the secret
    // and the address queries are removed.
    const auto add = [&](std::string name, std::string_view bytes) {
        entries.push_back({std::move(name), hidden(bytes, request.secret)});
    };

    // The bound is inclusive: generation 0 plus LOG_KEPT_FILES older ones. A generation that is
    // not there is skipped, and the later ones are still tried.
    for (int generation = 0; generation <= launcher::LOG_KEPT_FILES; ++generation) {
        const std::string name = launcher::log_file_name(generation);
        if (auto bytes = read_small(platform, core::join_path(style, request.log_folder, name), MAX_LOG_BYTES))
            add("log/" + name, *bytes);
    }
    const std::string settings_folder = core::parent_path(style, request.settings_file);
    if (auto bytes = read_small(platform, request.settings_file, core::MAX_SETTINGS_FILE_BYTES))
        add("ayarlar/" + core::last_component(style, request.settings_file), *bytes);
    const std::string record_path = core::join_path(style, settings_folder, mods::INSTALL_RECORD_FILE_NAME);
    const std::optional<std::string> record_bytes = read_small(platform, record_path, core::MAX_SETTINGS_FILE_BYTES);
    if (record_bytes) add(std::string("ayarlar/") + mods::INSTALL_RECORD_FILE_NAME, *record_bytes);

    // Starts below any real percentage so that 0 is reported too.
    int shown = -1;
    const InventoryProgress hashed = [&](std::uint64_t done, std::uint64_t total) {
        // Whole division rounds down: 512 of 2048 bytes gives 25, and 2047 of 2048 still gives 99.
        // A total of 0 counts as finished, which also avoids dividing by zero.
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        if (percent != shown && progress) progress(percent);
        shown = percent;
    };
    // Parsed from the bytes as read, not from the hidden copy in the report, so that hiding cannot
    // alter the paths matched against the folder. With no record, each file counts as unrecorded.
    const mods::InstallRecord record = record_bytes ? mods::read_install_record(*record_bytes) : mods::InstallRecord{};
    const std::optional<Inventory> inventory =
        take_inventory(platform, request.facts.mods_dir, record, hashed, cancel);
    // Only a cancel ends up here. A missing mods folder gives an empty inventory, and the report
    // is still made.
    if (!inventory) return std::nullopt;
    add("mods-envanteri.tsv", inventory_text(*inventory));
    add("sistem.txt", system_text(platform, request));
    add("istek-hatalari.txt", failures_text(request.failures));
    return entries;
}

std::optional<std::string> write_support_report(platform::Platform& platform, const ReportRequest& request,
                                                const ReportProgress& progress, const std::atomic<bool>* cancel) {
    const std::optional<std::vector<ReportEntry>> entries = support_report_entries(platform, request, progress, cancel);
    if (!entries) return std::nullopt;
    ZipArchive archive;
    for (const ReportEntry& entry : *entries) archive.add(entry.name, entry.bytes);
    // The archive is complete in memory before any folder or file is created, so a failure to pack
    // leaves nothing on disk.
    const std::string bytes = archive.finish();

    const core::PathStyle style = platform.path_style();
    platform.create_folders(request.target_folder);
    const std::string name = report_file_name(request.now, request.utc_offset);
    // Drops the four characters of ".zip" so that the number can go before the extension.
    const std::string stem = name.substr(0, name.size() - 4);
    for (int attempt = 1;; ++attempt) {
        const std::string path = core::join_path(
            style, request.target_folder, attempt == 1 ? name : stem + "-" + std::to_string(attempt) + ".zip");
        std::unique_ptr<platform::OutputFile> file;
        try {
            file = platform.create_new_file(path);
        } catch (const platform::PlatformError& error) {
            // Only a taken name leads to another try, up to "-100" as the last; any other failure,
            // or a hundredth taken name, goes to the caller.
            if (error.reason() == platform::PlatformError::Reason::already_exists && attempt < 100) continue;
            throw;
        }
        try {
            file->write(bytes);
            file->flush_to_disk();
            file->close();
        } catch (...) {
            // The handle is let go before the removal, since Windows may refuse to delete a file
            // that is still open.
            file.reset();
            (void)platform.remove_file_or_link(path);  // no half archive stays
            throw;
        }
        return path;
    }
}

}  // namespace velmora::support
