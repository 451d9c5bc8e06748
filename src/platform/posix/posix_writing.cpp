// The Linux file system's creations, renames and removals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/relative_path.hpp"
#include "core/windows_path.hpp"
#include "platform/posix/posix_io.hpp"
#include "platform/posix/posix_platform.hpp"

namespace velmora::platform {

using posix::errno_error;
using posix::Fd;

namespace {

// A failure of create_folders: refused for lack of permission, or other
// (a file in the way is no exclusive creation's "already exists").
PlatformError folder_error(int error, std::string_view path) {
    PlatformError failure = errno_error(error, path);
    if (failure.reason() == PlatformError::Reason::access_denied) return failure;
    return PlatformError(failure.what());
}

// The host path of `path`; ENOENT when it names nothing on this host.
std::string required(std::string host_path, std::string_view path) {
    if (host_path.empty()) throw errno_error(ENOENT, path);
    return host_path;
}

}  // namespace

std::unique_ptr<OutputFile> PosixPlatform::create_new_file(std::string_view path) {
    const std::string p = required(host(path), path);
    // O_EXCL fails on any existing name, a link included, and never
    // follows one; O_NOFOLLOW says so once more.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw errno_error(errno, path);
    return posix::make_output_file(fd, std::string(path));
}

AppendedFile PosixPlatform::open_for_append_beneath(std::string_view folder, std::string_view relative_path) {
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    if (!core::is_safe_relative_path(relative_path)) throw errno_error(EACCES, shown);
    std::vector<std::string> components = core::relative_components(relative_path);
    const std::string name = components.back();
    components.pop_back();
    const Fd dir = posix::open_folders_beneath(host(folder), components, shown, false);
    // Not following a last link; a FIFO without a reader fails at once.
    Fd file(::openat(dir.get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) throw errno_error(errno, shown);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throw errno_error(errno, shown);
    if (!S_ISREG(st.st_mode)) throw errno_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, shown);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return {posix::make_output_file(file.release(), shown), static_cast<std::uint64_t>(st.st_size)};
}

void PosixPlatform::create_folders(std::string_view path) {
    const std::string target = required(host(path), path);
    // A drive's folder stands for the drive itself: it is never created.
    std::size_t floor = 0;
    if (style_ == core::PathStyle::windows && posix::is_drive_path(path)) {
        const std::string drive = posix::drive_folder(path[0], drive_root_);
        struct stat st {};
        if (::stat(drive.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw folder_error(ENOENT, path);
        floor = drive.size();
    }
    // Walk down from the top, creating each missing folder.
    for (std::size_t end = floor; end <= target.size(); ++end) {
        if (end < target.size() && target[end] != '/') continue;
        const std::string prefix = target.substr(0, end);
        if (prefix.size() <= floor || prefix == "/") continue;
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            throw folder_error(end == target.size() ? EEXIST : ENOTDIR, path);
        }
        if (::mkdir(prefix.c_str(), 0755) == 0) continue;
        const int error = errno;
        if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;  // a race
        throw folder_error(error, path);
    }
}

void PosixPlatform::create_folder_beneath(std::string_view folder, std::string_view relative_path) {
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    if (!core::is_safe_relative_path(relative_path)) throw errno_error(EACCES, shown);
    posix::open_folders_beneath(host(folder), core::relative_components(relative_path), shown, true);
}

void PosixPlatform::rename_replacing(std::string_view from, std::string_view to) {
    const std::string source = required(host(from), from);
    const std::string target = required(host(to), to);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) throw errno_error(errno, from);
    if (!S_ISREG(st.st_mode)) throw errno_error(S_ISLNK(st.st_mode) ? ELOOP : EINVAL, from);
    // rename() replaces the name `to` itself, whatever it is; it never
    // follows a link there, and refuses a folder over a file.
    if (::rename(source.c_str(), target.c_str()) != 0) throw errno_error(errno, to);
}

Removal PosixPlatform::remove_file_or_link(std::string_view path) {
    const std::string p = host(path);
    struct stat st {};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) return Removal::missing;
    if (S_ISDIR(st.st_mode)) throw errno_error(EISDIR, path);
    // unlink removes a link itself, never what it points to.
    if (::unlink(p.c_str()) == 0) return Removal::removed;
    if (errno == ENOENT) return Removal::missing;
    throw errno_error(errno, path);
}

Removal PosixPlatform::remove_empty_folder(std::string_view path) {
    const std::string p = host(path);
    struct stat st {};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) return Removal::missing;
    if (!S_ISDIR(st.st_mode)) throw errno_error(ENOTDIR, path);  // a link is refused, never followed
    if (::rmdir(p.c_str()) == 0) return Removal::removed;
    if (errno == ENOENT) return Removal::missing;
    throw errno_error(errno, path);
}

}  // namespace velmora::platform
