// The mapping of Windows path text to host paths.
#include <algorithm>
#include <vector>

#include "core/windows_path.hpp"
#include "platform/posix/posix_io.hpp"
#include "platform/posix/posix_platform.hpp"

namespace velmora::platform {
namespace posix {

bool is_drive_path(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string drive_folder(char letter, std::string_view drive_root) {
    std::string out(drive_root);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    out += '/';
    out += static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter);
    return out;
}

}  // namespace posix

namespace {

// What follows a drive designator, as a host path below the drive's folder:
// "" for the drive itself, else "/" and the components. A drive-relative
// path ("C:a") is taken from the drive's root, and ".." never climbs above
// it, so no drive path leads out of its drive folder.
std::string path_inside_drive(std::string_view rest) {
    if (rest.empty()) return {};
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = "/";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string map_windows_path_to_host(std::string_view path, std::string_view drive_root) {
    // An empty path, a NUL (which would cut the host path short) and a
    // network path name nothing here.
    if (path.empty() || path.find('\0') != std::string_view::npos) return {};
    // "." and ".." are resolved as text first, as Windows does.
    std::string normal = core::normalize_path(path);
    std::string_view rest = normal;
    if (posix::is_drive_path(rest)) {
        if (drive_root.empty()) return {};
        return posix::drive_folder(rest[0], drive_root) + path_inside_drive(rest.substr(2));
    }
    if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') return {};
    std::string out;
    for (char c : rest) out += (c == '\\') ? '/' : c;
    return out;
}

PosixPlatform::PosixPlatform(std::string drive_root) : drive_root_(std::move(drive_root)) {}

PosixPlatform PosixPlatform::with_host_paths() {
    PosixPlatform platform;
    platform.style_ = core::PathStyle::posix;
    return platform;
}

void PosixPlatform::set_shell_opener(std::string program, std::chrono::milliseconds wait) {
    shell_opener_ = std::move(program);
    shell_wait_ = wait;
}

std::string PosixPlatform::host(std::string_view path) const {
    if (style_ == core::PathStyle::windows) return map_windows_path_to_host(path, drive_root_);
    if (path.find('\0') != std::string_view::npos) return {};  // it would cut the host path short
    return std::string(path);
}

}  // namespace velmora::platform
