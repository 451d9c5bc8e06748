// The launcher's side of an update that can undo itself (the script's side
// is launcher/update/replacement_script.hpp, the markers' names
// launcher/update/update_markers.hpp):
//  - a launcher started by the replacement script reports, once its window
//    has been up a few seconds, that it runs: it creates the health marker
//    the script named and removes the backup of the executable it replaced;
//  - a launcher started again after its update was rolled back takes the
//    failure markers, keeps the versions that failed in a small file beside
//    the settings, and tells the player once;
//  - the update check does not offer a version that failed again by
//    itself: a newer one is offered, a mandatory one is offered after the
//    player has been told it failed before.
// What the launcher removes is never chosen by outside input: the backup is
// its own executable's path followed by ".old", and a marker is taken only
// under a name of the updater's own grammar, in the updater's own folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic_sink.hpp"
#include "launcher/update/auto_updater.hpp"
#include "launcher/update/temp_cleanup.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

// The file beside the settings file that keeps the versions that failed.
inline constexpr const char* FAILED_UPDATES_FILE_NAME = "update_failures.json";
// The largest such file read, and the most versions it keeps (the latest).
inline constexpr std::size_t MAX_FAILED_UPDATES_FILE_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_FAILED_VERSIONS = 16;
// The largest failure marker read.
inline constexpr std::size_t MAX_FAILURE_MARKER_BYTES = 256;

// How long the window's event loop runs before the launcher reports its health.
inline constexpr int HEALTH_REPORT_DELAY_MS = 3000;

inline constexpr const char* ROLLBACK_NOTICE_TITLE = "Güncelleme Geri Alındı";
// "{version} sürümü başlatılamadı; önceki sürüm geri yüklendi."
std::string rollback_notice_text(std::string_view version);

// --- The new launcher's report ----------------------------------------------

// When VELMORA_UPDATE_MARKER names a health marker of the updater's grammar:
// creates it (never through a link; a file already there is left as it is)
// in the updater's folder, then removes the backup "<executable>.old".
// True when the marker stands. Nothing happens otherwise; never throws.
bool report_update_health(platform::Platform& platform, std::string_view app_name = APP_NAME);

// --- Failure markers ----------------------------------------------------------

// The version a failure marker's bytes hold: the first line without blanks
// around it, when it is a version the updater writes (is_marker_version).
std::optional<std::string> read_failure_marker(std::string_view bytes);

// Takes every failure marker from the updater's folder: the versions they
// name, oldest marker first, each marker removed (also one that names no
// version). A link or a folder under a marker's name is left alone.
std::vector<std::string> take_failure_markers(platform::Platform& platform,
                                              std::string_view app_name = APP_NAME);

// --- The versions that failed ---------------------------------------------------

// The file's versions: {"failed_versions": [...]} in the settings file's
// encoding rules; anything unreadable, and every item that is not such a
// version, is left out; at most MAX_FAILED_VERSIONS, the last ones.
std::vector<std::string> parse_failed_versions(std::string_view bytes);
std::string format_failed_versions(const std::vector<std::string>& versions);

// `known` with `failed` added after it: a version already there (by version
// order) moves to the end, versions not newer than `current_version` are
// dropped, and only the last MAX_FAILED_VERSIONS stay.
std::vector<std::string> remember_failed_versions(std::vector<std::string> known,
                                                  const std::vector<std::string>& failed,
                                                  std::string_view current_version);

// Reading never fails (a missing or broken file gives none); writing
// replaces the file atomically and reports a failure as
// "Update rollback save error: {e}".
std::vector<std::string> load_failed_versions(const platform::Platform& platform, const std::string& file);
void save_failed_versions(platform::Platform& platform, const std::string& file,
                          const std::vector<std::string>& versions, core::DiagnosticSink& out);

// At start-up: takes the failure markers, keeps their versions in `file`
// and returns the version to tell the player about (the latest), if any.
std::optional<std::string> take_rollback_notice(platform::Platform& platform, const std::string& file,
                                                std::string_view current_version, core::DiagnosticSink& out,
                                                std::string_view app_name = APP_NAME);

// --- The offer -------------------------------------------------------------------

enum class UpdateOffer {
    offer,               // as usual
    offer_after_notice,  // a mandatory version that failed before: tell, then offer
    skip,                // an optional version that failed before: not offered again
};

// Versions are the same when they read as the same sequence (core/version.hpp).
UpdateOffer decide_update_offer(const UpdateInfo& info, const std::vector<std::string>& failed_versions);

}  // namespace velmora::launcher
