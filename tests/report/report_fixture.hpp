// A player's files for the support report's tests: a mods folder of many
// files (Turkish names, blanks, "!"), an install record that holds some of
// them, a settings file, a log, and request failures whose addresses carry
// queries; and the archive read back with libzip.
#pragma once

#include <zip.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/path_style.hpp"
#include "mods/install_record.hpp"
#include "platform/platform.hpp"
#include "platform/sha256.hpp"
#include "support/support_report.hpp"

namespace velmora::testing {

// Lays out a player's folders through whichever Platform it is given and returns the request that
// describes them; read_zip later unpacks the finished report for inspection. The two constants
// here are markers: the key goes into a log, a failed address and the request's secret, and the
// other text into the mod files, so a test can search the archive for both. File names, sizes and
// owners follow from the loop index alone, which lets a test rebuild any file's bytes and digest.
inline constexpr const char* REPORT_KEY = "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiIsInJlZiI6InZlbG1vcmEifQ.R4p0rTk3y";
// Every mod file starts with this text, so any of their content in a report can be found by one
// search.
inline constexpr const char* SECRET_CONTENT = "GİZLİ-OYUNCU-İÇERİĞİ";

inline std::string sha256_hex(const std::string& bytes) {
    platform::Sha256 digest;
    digest.update(bytes);
    return digest.hex_digest();
}

// Lays out a player's folders under `root` and returns the report request.
inline support::ReportRequest lay_out_player(platform::Platform& os, const std::string& root, int mod_files) {
    const core::PathStyle style = os.path_style();
    const auto join = [&](std::initializer_list<std::string_view> parts) { return core::join_path(style, root, parts); };
    support::ReportRequest request;
    request.settings_file = join({"Ayarlar Ş!", "launcher_config.json"});
    request.log_folder = join({"Ayarlar Ş!", "logs"});
    request.target_folder = join({"İndirilenler"});
    request.secret = REPORT_KEY;
    const std::string game = join({"Steam Kütüphanesi", "steamapps", "common", "The Bus"});
    request.facts = {"v1.1.0", "150 %", game, core::join_path(style, game, {"TheBus", "Content", "Paks", "~mods"}),
                     std::nullopt};
    // The log and mods folders exist even when mod_files is 0. The target folder is not made here,
    // and the test of a cancelled report relies on its absence.
    os.create_folders(request.log_folder);
    os.create_folders(request.facts.mods_dir);
    const auto write = [&](const std::string& path, const std::string& bytes) {
        os.create_folders(core::parent_path(style, path));
        auto file = os.create_new_file(path);
        file->write(bytes);
        file->close();
    };
    write(request.settings_file, "{\r\n  \"custom_game_dir\": \"" + game + "\"\r\n}\r\n");
    write(core::join_path(style, request.log_folder, "velmora.log"),
          "2026-12-17T07:31:05.123Z Session start: Velmora Launcher v1.1.0, process 4242\n"
          "2026-12-17T07:31:06.000Z Library fetch error: 500 for https://api.example/x\n");
    // The key stands in plain text in the older log, which the report has to mask.
    write(core::join_path(style, request.log_folder, "velmora.log.1"),
          "2026-12-16T07:00:00.000Z Store fetch error: key " + std::string(REPORT_KEY) + "\n");
    // The manifest lies in steamapps, two levels above the game folder, where Steam keeps it.
    write(join({"Steam Kütüphanesi", "steamapps", "appmanifest_491560.acf"}),
          "\"AppState\"\n{\n\t\"appid\"\t\t\"491560\"\n\t\"buildid\"\t\t\"15834211\"\n\t\"installdir\"\t\t\"The Bus\"\n}\n");

    mods::RecordedMod mod{"kestrava-zenta", "v1.2.0", {}};
    for (int i = 0; i < mod_files; ++i) {
        // The index decides everything: file 0 is ortak/dosya 0.utoc with 100 x's, file 1 is
        // Kestrava Haritası!/dosya 1_şğü.pak with 101. Tests repeat these formulas, so a change
        // here must be made there too.
        const std::string folder = i % 2 ? "Kestrava Haritası!" : "ortak";
        const std::string name = "dosya " + std::to_string(i) + (i % 3 ? "_şğü.pak" : ".utoc");
        const std::string bytes = std::string(SECRET_CONTENT) + " " + std::to_string(i) + std::string(100 + i % 7, 'x');
        write(core::join_path(style, request.facts.mods_dir, {folder, name}), bytes);
        // Every fourth file is recorded, 250 of 1000. Multiples of 4 are even, so all of them are
        // in ortak. The recorded path uses / whatever the platform's style.
        if (i % 4 == 0) mod.files.push_back({folder + "/" + name, bytes.size(), sha256_hex(bytes)});
    }
    // The loop adds files by number, but as text dosya 12 comes before dosya 4.
    std::sort(mod.files.begin(), mod.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    mods::InstallRecord record;
    record.put(mod);
    write(core::join_path(style, core::parent_path(style, request.settings_file), mods::INSTALL_RECORD_FILE_NAME),
          mods::format_install_record(record));

    const auto at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours(7);
    request.failures = {
        {"http://127.0.0.1:8765/rest/v1/mod_packages?select=*&apikey=" + std::string(REPORT_KEY), 401, "status", at},
        {"https://cdn.example/a.pak?token=imzali-adres#parca", 0, "transport", at},
    };
    // The clock reads 07:31:05 UTC; with the offset of 3 hours the report's name carries 103105.
    request.now = at + std::chrono::minutes(31) + std::chrono::seconds(5);
    request.utc_offset = std::chrono::hours(3);
    return request;
}

// Every entry of an archive, by name.
inline std::map<std::string, std::string> read_zip(const std::string& bytes) {
    std::map<std::string, std::string> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from bytes, which must
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS adds stricter consistency checks, so a damaged archive ends as an empty map.
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        // A failed open leaves the source with the caller; after a successful one zip_close
        // releases it.
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string content(static_cast<std::size_t>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            // zip_fread returns -1 on an error, which is raised to 0 and leaves the content empty;
            // a short read trims it.
            content.resize(static_cast<std::size_t>(std::max<zip_int64_t>(0, zip_fread(file, content.data(), content.size()))));
            zip_fclose(file);
        }
        entries[stat.name] = content;
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

}  // namespace velmora::testing
