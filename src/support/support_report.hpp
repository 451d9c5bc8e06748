// The support report a player sends when something goes wrong: one zip
// archive, `velmora-destek-{yyyyMMdd-HHmmss}.zip` in the Downloads folder,
// that holds
//   log/velmora.log (and .1 to .3)       the launcher's log
//   ayarlar/launcher_config.json          the settings file
//   ayarlar/installed_mods.json           the install record
//   mods-envanteri.tsv                    the mods folder, file by file
//   sistem.txt                            the game folder, its Steam build,
//                                         whether it runs, the launcher and
//                                         system versions, the display scale
//   istek-hatalari.txt                    the last failed requests
// and nothing else: no other file's content. The REST key and every web
// address's query are hidden in all of it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/request_failures.hpp"
#include "platform/platform.hpp"

namespace velmora::support {

// What the launcher knows that the report shows.
struct ReportFacts {
    std::string launcher_version;        // "v1.1.0"
    std::string display_scale;           // "150 %"
    std::optional<std::string> game_dir;
    std::string mods_dir;
    std::optional<bool> game_running;    // nothing: not known
};

struct ReportRequest {
    std::string settings_file;           // its folder also holds the install record
    std::string log_folder;
    std::string target_folder;           // where the archive is written
    std::string secret;                  // the REST key
    ReportFacts facts;
    std::vector<net::RequestFailure> failures;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::chrono::minutes utc_offset{0};  // of the local time, for the file name
};

// "velmora-destek-20261217-103105.zip" for that local time.
std::string report_file_name(std::chrono::system_clock::time_point now, std::chrono::minutes utc_offset);

// Hashing progress as a whole percentage, 0 to 100, each value once.
using ReportProgress = std::function<void(int percent)>;

// Builds the archive and writes it, created new (a name that is taken gets
// "-2", "-3", ... before ".zip"). Returns its path, or nothing when
// `cancel` was raised. Throws on a failure to write it.
std::optional<std::string> write_support_report(platform::Platform& platform, const ReportRequest& request,
                                                const ReportProgress& progress = {},
                                                const std::atomic<bool>* cancel = nullptr);

// The archive's entries and their bytes, as write_support_report puts them
// in (the zip itself aside); nothing when cancelled.
struct ReportEntry {
    std::string name;
    std::string bytes;
};
std::optional<std::vector<ReportEntry>> support_report_entries(platform::Platform& platform,
                                                               const ReportRequest& request,
                                                               const ReportProgress& progress = {},
                                                               const std::atomic<bool>* cancel = nullptr);

}  // namespace velmora::support
