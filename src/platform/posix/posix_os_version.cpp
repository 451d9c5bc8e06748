// The system's name and version, and the local time's offset, for a support
// report.
#include <sys/utsname.h>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/posix/posix_platform.hpp"

namespace velmora::platform {
namespace {

// PRETTY_NAME="Debian GNU/Linux 12 (bookworm)" -> the text between the quotes.
std::string pretty_name(std::string_view release) {
    constexpr std::string_view key = "PRETTY_NAME=";
    for (std::size_t at = 0; at < release.size();) {
        const std::size_t end = std::min(release.find('\n', at), release.size());
        std::string_view line = release.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        return std::string(line);
    }
    return {};
}

}  // namespace

std::string PosixPlatform::os_version() const {
    // The host's own file, whatever path style this platform speaks; without
    // it the kernel alone says what the system is.
    std::string name;
    if (std::FILE* file = std::fopen("/etc/os-release", "rb")) {
        std::string text(16u << 10, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        name = pretty_name(text);
    }
    utsname kernel{};
    if (::uname(&kernel) == 0) {
        const std::string running = std::string(kernel.sysname) + " " + kernel.release;
        name = name.empty() ? running : name + ", " + running;
    }
    return name;
}

std::chrono::minutes PosixPlatform::utc_offset(std::chrono::system_clock::time_point time) const {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return {};
    return std::chrono::minutes(local.tm_gmtoff / 60);
}

}  // namespace velmora::platform
