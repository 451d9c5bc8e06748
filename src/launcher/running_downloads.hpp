// The temporary files that update downloads of this process are writing
// right now, so that a clean-up of the temporary folder leaves them alone.
// Any thread may use it.
#pragma once

#include <string>
#include <string_view>

namespace velmora::launcher {

// Holds one path in the set of running downloads for its lifetime.
class RunningDownloadClaim {
public:
    explicit RunningDownloadClaim(std::string path);
    ~RunningDownloadClaim();
    RunningDownloadClaim(const RunningDownloadClaim&) = delete;
    RunningDownloadClaim& operator=(const RunningDownloadClaim&) = delete;

private:
    std::string key_;
};

// Whether a running download writes this path (compared as Windows does:
// normalised, ASCII letters in any case).
bool is_running_download(std::string_view path);

}  // namespace velmora::launcher
