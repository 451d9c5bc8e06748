// One install, update, repair or removal of one mod, from the library's
// record to the files in place, on the calling thread (the install
// service's worker, mods/install_service.hpp; never the interface thread):
//   1. the record's install members are read (mods/install_manifest.hpp);
//      a list the install rules refuse installs nothing; under a build with
//      a publisher key, neither does a list without a valid signature;
//   2. a placement of this mod cut short earlier is finished or undone;
//   3. the files to fetch: install and update, every listed file that is
//      not recorded as it is listed and on disk at its size; repair, the
//      files the file check found missing or different; remove, none;
//   4. the free space of the mods folder's volume must hold what is still
//      to fetch plus the largest file, before the first byte;
//   5. each file is fetched by the transfer engine into the staging folder
//      .velmora/staging/{id} (created beneath the mods folder without
//      following links) as "{sha256}.part", resumable, and after its size
//      and digest passed renamed to its entry's staged name; a staged file
//      an earlier try left is used again once its digest is checked;
//   6. the placement (mods/placement_executor.hpp) moves the previous files
//      to the backup, the new ones in, and writes the record, all or
//      nothing; removal moves exactly the recorded files out.
// A cancel or a cut connection keeps what was fetched for the next try.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mods/install_manifest.hpp"
#include "mods/install_record.hpp"
#include "mods/install_texts.hpp"
#include "mods/placement_executor.hpp"
#include "net/http_client.hpp"
#include "platform/platform.hpp"

namespace velmora::mods {

enum class InstallAction { install, update, repair, remove };

struct InstallRequest {
    InstallAction action = InstallAction::install;
    nlohmann::json mod;  // the library's record of the mod, as received
    // repair: the listed paths ("\" or "/") the file check found missing or different
    std::vector<std::string> repair_paths;
};

struct InstallSettings {
    PlacementPaths paths;        // the mods folder and the install record
    std::string api_base_url;    // resolves addresses that are paths
    std::string publisher_keys;  // the build's keys; empty: lists are used unsigned
    RetryPolicy retry;           // a file in use
    std::chrono::milliseconds read_timeout{30000};
    std::uint64_t min_speed = net::Request{}.min_speed;
    std::chrono::seconds min_speed_window = net::Request{}.min_speed_window;
};

// The card's progress line and its figures: bytes of the files to fetch
// held so far (what an earlier try left included), in all, the speed of
// this try, and seconds left (as launcher progress reports them).
struct InstallProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    double speed = 0;
    std::int64_t eta_sec = 0;
    std::string text;  // "{done} / {total} MB • {speed} MB/s • {eta}"
};
using InstallProgressCallback = std::function<void(const InstallProgress&)>;

struct InstallOutcome {
    enum class Status { done, cancelled, failed };
    Status status = Status::done;
    std::optional<InstallFailure> failure;  // failed only
    FailureDetail detail;
    // The box to show: "'{title}' hazır." after an install, update or
    // repair, "'{title}' kurulamadı: {reason}" after a failure; none after
    // a removal or a cancel.
    std::optional<InstallNotice> notice;
};

InstallOutcome run_install(platform::Platform& platform, const InstallSettings& settings, const InstallRequest& request,
                           const InstallProgressCallback& progress = {}, const std::atomic<bool>* cancel = nullptr,
                           const std::function<void(const PlacementStep&)>& on_step = {});

// How much of a cut transfer of this mod waits in its staging folder, in
// percent of what an install or update would fetch ("Yarım kalan indirme:
// %{p}"); nothing when no byte waits. Reads sizes only, never a digest.
std::optional<int> partial_download_percent(const platform::FileSystem& files, const std::string& mods_dir,
                                            const InstallManifest& manifest, const RecordedMod* recorded);

}  // namespace velmora::mods
