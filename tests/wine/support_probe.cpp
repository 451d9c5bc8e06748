// The log and the support report on the real Windows platform, for Wine
// (step "support" of scripts/windows/test-wine.sh). In a folder with
// blanks, Turkish letters and '!' under WORK-FOLDER (named here: Wine hands
// the command line over in the ANSI code page, which has no "ş") it
//   log       writes a session's lines (one holding the REST key, one an
//             address with a query) through the log writer, with a small
//             rotation size, so velmora.log and three older files are there;
//   report    lays out a mods folder of 1,000 files, an install record and a
//             settings file, and writes the support report;
// and prints "log {folder}", "report {path}", one line per step, "ok {step}"
// or "FAULT {step}: {what}", then "faults {n}". The harness lists the
// archive with unzip and searches every byte for the key and the query.
//   support_probe WORK-FOLDER KEY
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "core/path_style.hpp"
#include "launcher/log/log_file.hpp"
#include "mods/install_record.hpp"
#include "platform/platform.hpp"
#include "platform/sha256.hpp"
#include "support/support_report.hpp"

namespace {

using namespace velmora;

int faults = 0;

void verdict(const char* step, bool ok, const std::string& what = {}) {
    if (ok)
        std::printf("ok %s\n", step);
    else {
        ++faults;
        std::printf("FAULT %s: %s\n", step, what.c_str());
    }
}

void write(platform::Platform& os, const std::string& path, const std::string& bytes) {
    os.create_folders(core::parent_path(core::PathStyle::windows, path));
    auto file = os.create_new_file(path);
    file->write(bytes);
    file->close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: support_probe WORK-FOLDER KEY\n");
        return 2;
    }
    const std::string work = std::string(argv[1]) + "\\Oyuncu Klasörü ş!", key = argv[2];
    std::unique_ptr<platform::Platform> os = platform::make_native_platform();
    const auto join = [&](std::initializer_list<std::string_view> parts) {
        return core::join_path(core::PathStyle::windows, work, parts);
    };
    const std::string settings = join({"Velmora", "launcher_config.json"});
    const std::string logs = join({"Velmora", "logs"});
    try {
        launcher::LogFile::Options options;
        options.rotation_bytes = 4096;
        options.secret = key;
        launcher::LogFile log(*os, logs, options);
        for (int i = 0; i < 200; ++i) {
            log.write("Store fetch error: 401 for http://127.0.0.1:8765/rest/v1/mod_packages?select=*&apikey=" + key +
                      "\n");
            log.write("Mod install error: kestrava-zenta: satır " + std::to_string(i) + " şğüİ\n");
        }
        log.stop();
        std::printf("log %s\n", logs.c_str());
        const bool rotated = os->exists(join({"Velmora", "logs", "velmora.log.3"})) &&
                             !os->exists(join({"Velmora", "logs", "velmora.log.4"}));
        verdict("log", rotated, "velmora.log.1 to .3 expected, no .4");
    } catch (const std::exception& error) {
        verdict("log", false, error.what());
    }

    try {
        const std::string game = join({"Steam Kütüphanesi!", "steamapps", "common", "The Bus"});
        const std::string mods = core::join_path(core::PathStyle::windows, game, {"TheBus", "Content", "Paks", "~mods"});
        write(*os, join({"Steam Kütüphanesi!", "steamapps", "appmanifest_491560.acf"}),
              "\"AppState\"\n{\n\t\"buildid\"\t\t\"15834211\"\n}\n");
        write(*os, settings, "{\r\n  \"custom_game_dir\": \"C:\\\\x\"\r\n}\r\n");
        mods::RecordedMod mod{"kestrava-zenta", "v1.2.0", {}};
        for (int i = 0; i < 1000; ++i) {
            const std::string name = "Kestrava Haritası!/dosya " + std::to_string(i) + ".pak";
            const std::string bytes = "OYUNCU-ICERIGI " + std::to_string(i) + std::string(512, 'k');
            write(*os, core::join_path(core::PathStyle::windows, mods, {"Kestrava Haritası!", "dosya " + std::to_string(i) + ".pak"}), bytes);
            platform::Sha256 digest;
            digest.update(bytes);
            if (i % 2 == 0) mod.files.push_back({name, bytes.size(), digest.hex_digest()});
        }
        std::sort(mod.files.begin(), mod.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        mods::InstallRecord record;
        record.put(mod);
        write(*os, join({"Velmora", mods::INSTALL_RECORD_FILE_NAME}), mods::format_install_record(record));

        support::ReportRequest request;
        request.settings_file = settings;
        request.log_folder = logs;
        request.target_folder = join({"İndirilenler"});
        request.secret = key;
        request.facts = {"v1.1.0", "100 %", game, mods, std::nullopt};
        request.failures = {{"https://cdn.example/a.pak?token=imzali-adres", 403, "status", std::chrono::system_clock::now()}};
        request.utc_offset = os->utc_offset(request.now);
        int last = -1;
        const std::optional<std::string> path =
            support::write_support_report(*os, request, [&](int percent) { last = percent; });
        if (path) std::printf("report %s\n", path->c_str());
        verdict("report", path.has_value() && last == 100, "no report, or progress did not reach 100");
        std::printf("os %s\n", os->os_version().c_str());
    } catch (const std::exception& error) {
        verdict("report", false, error.what());
    }
    std::printf("faults %d\n", faults);
    return faults == 0 ? 0 : 1;
}
