/*
 * Keeps a process-wide count of claims per path, guarded by one mutex. A claim object raises its
 * path's count when built and lowers it when destroyed, and the query looks for the same key.
 */
#include "launcher/running_downloads.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "core/windows_path.hpp"

namespace velmora::launcher {
namespace {

std::mutex& claims_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Path key -> number of claims (two downloads in one second share a name).
std::map<std::string, int>& claims() {
    static std::map<std::string, int> paths;
    return paths;
}

// Claims and queries both pass through here; a key made any other way would not match.
std::string key_of(std::string_view path) { return core::lower_for_ascii_match(core::normalize_path(path)); }

}  // namespace

RunningDownloadClaim::RunningDownloadClaim(std::string path) : key_(key_of(path)) {
    std::lock_guard<std::mutex> lock(claims_mutex());
    ++claims()[key_];
}

RunningDownloadClaim::~RunningDownloadClaim() {
    std::lock_guard<std::mutex> lock(claims_mutex());
    auto it = claims().find(key_);
    // The entry goes only with its last claim, since the query tests for presence: two claims on
    // one path go 2, 1, then erased.
    if (it != claims().end() && --it->second <= 0) claims().erase(it);
}

bool is_running_download(std::string_view path) {
    const std::string key = key_of(path);
    std::lock_guard<std::mutex> lock(claims_mutex());
    return claims().count(key) > 0;
}

}  // namespace velmora::launcher
