// The launcher's self-update engine: asks the web API for the newest
// launcher version, downloads and verifies the new executable, and swaps it
// in through a detached command script, which puts the old executable back
// when the new one does not prove that it runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/diagnostic_sink.hpp"
#include "launcher/backend/backend_config.hpp"
#include "launcher/update/download_verifier.hpp"
#include "launcher/update/leftover_name.hpp"
#include "launcher/product.hpp"
#include "launcher/update/unique_file.hpp"
#include "launcher/update/update_markers.hpp"
#include "net/http_client.hpp"
#include "platform/platform.hpp"
#include "transfer/file_transfer.hpp"
#include "transfer/progress_meter.hpp"

namespace velmora::launcher {

using platform::CREATE_NO_WINDOW;
using platform::DETACHED_PROCESS;
using transfer::ProgressCallback;

// Release notes offered when the version record carries none.
extern const char* const DEFAULT_RELEASE_NOTES;

// What the update check offers: read from the version record.
struct UpdateInfo {
    std::string version;        // as received
    std::string download_url;   // never empty
    std::string sha256_hash;    // trimmed, lower-case; empty when the record has none
    std::string release_notes;
    bool is_mandatory = true;
    std::string signature;      // the record's `signature` as received; empty when none
};

// What binds a download to its publisher: the offered version and the
// record's signature. The download checks them against the digest it computed
// whenever a publisher key is built in.
struct ReleaseSignature {
    std::string version;
    std::string signature;
};

// A failed download. what() is the text shown to the user after "Hata: ":
// a Turkish text for cancellation and verification, the HTTP client's own
// text for transport failures, the platform's text for local file failures.
class UpdateError : public std::runtime_error {
public:
    enum class Kind { cancelled, verification, transport, file };
    UpdateError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The pure part of the update check: the update that the version record in
// the reply body `body` offers to a launcher at `current_version`, or
// nothing when none is due; `site_url` gives the fallback download address.
// With publisher keys (standard base64, separated by commas or blanks), a
// newer record must carry a signature made by one of them. Throws std::exception for a body that is not JSON (or over the
// reader's limits), for a record of the wrong shape and for a refused
// signature.
std::optional<UpdateInfo> read_update_offer(std::string_view body, const std::string& current_version,
                                            const std::string& site_url, const std::string& public_key = {});

// True in the packaged (frozen) build, false in a development build.
bool is_packaged_build();

// The clock's seconds since 1970-01-01 00:00 UTC: the stamp in the names of
// the update's temporary files.
std::uint64_t seconds_since_1970();

class AutoUpdater {
public:
    static constexpr std::chrono::milliseconds DEFAULT_CHECK_TIMEOUT{6000};
    static constexpr std::chrono::milliseconds DEFAULT_DOWNLOAD_TIMEOUT{30000};
    static constexpr std::uint64_t MINIMUM_EXECUTABLE_SIZE = DownloadVerifier::MINIMUM_EXECUTABLE_SIZE;
    static constexpr std::size_t CHUNK_SIZE = transfer::FileTransfer::PIECE_SIZE;
    static constexpr std::chrono::milliseconds PROGRESS_INTERVAL = transfer::ProgressMeter::DEFAULT_INTERVAL;
    // The largest body taken when the server announces no length.
    static constexpr std::uint64_t MAX_UNANNOUNCED_DOWNLOAD = net::MAX_DOWNLOAD_BYTES;

    // `version_api_url` defaults to the version endpoint under the
    // configuration's built-in site address; the same site address gives the
    // fallback download address. `is_frozen` defaults to the build setting.
    AutoUpdater(platform::Platform& platform, const BackendConfig& config, std::string_view current_version,
                std::optional<std::string> version_api_url = std::nullopt,
                std::string app_name = std::string(APP_NAME), bool is_frozen = is_packaged_build());

    const std::string& current_version() const { return current_version_; }  // blanks removed
    const std::string& version_api_url() const { return version_api_url_; }
    const std::string& app_name() const { return app_name_; }
    bool is_frozen() const { return is_frozen_; }
    const std::string& executable_path() const { return executable_path_; }

    // Asks for the version record. Returns the update to offer, or nothing
    // when none is due. Never throws: a failure writes
    // "Update check error: {e}" to `out` and returns nothing; a status of 400
    // or above returns nothing silently. `timeout` limits connecting and each
    // wait for data, twice it the whole exchange. A raised `abort` ends the
    // request at once; nothing is then written.
    std::optional<UpdateInfo> check_for_updates(core::DiagnosticSink& out,
                                                std::chrono::milliseconds timeout = DEFAULT_CHECK_TIMEOUT,
                                                net::AbortFlag abort = {}) const;

    // Streams the executable at `download_url` into a partial file in the
    // download folder, verifies size, signature and SHA-256 digest (and,
    // when a publisher key is built in, the `release` signature over the
    // version and the computed digest), and returns the path of the new
    // update file it then becomes (<app_name>_update_<seconds>.exe; never
    // under that name before it passed). Throws UpdateError. A transfer cut
    // by the network (a lost connection, a time-out, the speed floor, an
    // error status) keeps its partial file, keyed by the expected digest
    // (launcher/update/leftover_name.hpp), and the next call for the same digest,
    // in this process or a later one, goes on from there; every other
    // failure (cancellation, verification, a local file error) removes it.
    // `progress_callback` and the test of `cancel_event` run on the calling
    // thread; `read_timeout` limits connecting and each wait for data. A
    // raised `cancel_event` also ends a transfer that is waiting for data, at
    // once (the cancellation error). A body longer than announced, or beyond
    // max_unannounced_download() without an announcement, ends as a
    // transport failure; so does an average speed under the floor (see
    // set_download_speed_floor), with the text
    // "Bağlantı çok yavaş; indirme durduruldu.".
    std::string download_update(const std::string& download_url, const std::string& expected_sha256 = {},
                                const ProgressCallback& progress_callback = {},
                                const std::atomic<bool>* cancel_event = nullptr,
                                std::chrono::milliseconds read_timeout = DEFAULT_DOWNLOAD_TIMEOUT,
                                const ReleaseSignature& release = {}) const;
    // Where the download goes: the temporary folder, unless the replacement
    // script cannot name a file there; then <executable's folder>\<app_name>_update
    // (created here), when it can name that one.
    std::string update_download_folder() const;

    // The publisher keys (standard base64, separated by commas or blanks)
    // updates must be signed with, any one of them; empty when none is built in.
    const std::string& update_public_key() const { return update_public_key_; }

    // Writes the replacement script for the download `new_exe_path` of
    // `version`, starts it detached and ends the process with status 0.
    // Returns false in a development run, when a path or the version cannot
    // be written into the script (is_marker_version) and when the script
    // cannot be started; a failure to write the script throws.
    bool apply_update_and_restart(const std::string& new_exe_path, const std::string& version,
                                  core::DiagnosticSink& out) const;

    // How long the replacement script waits for the new launcher to report
    // (HEALTH_CHECK_SECONDS); tests shorten it.
    int health_check_seconds() const { return health_check_seconds_; }
    void set_health_check_seconds(int seconds) { health_check_seconds_ = seconds; }

    std::uint64_t max_unannounced_download() const { return max_unannounced_download_; }
    void set_max_unannounced_download(std::uint64_t bytes) { max_unannounced_download_ = bytes; }

    // The download ends when its average speed stays below `bytes_per_second`
    // for `window` (the HTTP client's defaults unless set; 0 turns it off).
    void set_download_speed_floor(std::uint64_t bytes_per_second, std::chrono::seconds window) {
        speed_floor_ = bytes_per_second;
        speed_floor_window_ = window;
    }

private:
    // The update download's transfer: its partial file in `folder` keyed by
    // the expected digest, limits, speed floor and the cancellation flag.
    transfer::FileTransfer download_transfer(const std::string& download_url, const std::string& folder,
                                             const std::string& expected_sha256, std::uint64_t seconds,
                                             std::chrono::milliseconds read_timeout,
                                             const std::atomic<bool>* cancel_event) const;
    // Renames the verified file to a new update name in `folder`; returns it.
    std::string place_download(const std::string& verified, const std::string& folder, std::uint64_t seconds) const;
    // A new temporary file of `kind` in `folder`, named for `seconds` (the
    // next free name of launcher/update/leftover_name.hpp).
    CreatedFile create_leftover(LeftoverKind kind, const std::string& folder, std::uint64_t seconds) const;
    // Starts the written script detached and ends the process.
    bool start_script(const std::string& script_path, core::DiagnosticSink& out) const;


    platform::Platform& platform_;
    std::string site_url_;
    std::string current_version_;
    std::string version_api_url_;
    std::string app_name_;
    bool is_frozen_;
    std::string executable_path_;
    std::uint64_t max_unannounced_download_ = MAX_UNANNOUNCED_DOWNLOAD;
    std::uint64_t speed_floor_ = net::Request{}.min_speed;
    std::chrono::seconds speed_floor_window_ = net::Request{}.min_speed_window;
    int health_check_seconds_ = HEALTH_CHECK_SECONDS;
    std::string update_public_key_;
};

}  // namespace velmora::launcher
