// The Linux file system's questions and reads.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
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

FileKind kind_of(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return FileKind::link;
    if (S_ISDIR(st.st_mode)) return FileKind::folder;
    if (S_ISREG(st.st_mode)) return FileKind::file;
    return FileKind::other;
}

// Only a regular file is read: a folder, FIFO, socket or device in a file's
// place is refused before anything is read from it.
void require_regular_file(const struct stat& st, std::string_view path) {
    if (S_ISREG(st.st_mode)) return;
    if (S_ISDIR(st.st_mode)) throw errno_error(EISDIR, path);
    throw PlatformError("Not a regular file: '" + std::string(path) + "'");
}

// Reads a regular file: the whole of it, refusing one of more than max_bytes
// (whole_file), or its first max_bytes. The kind is checked before opening,
// so a device is never opened, and again on the open descriptor, so a swap
// in between is caught; the open itself never waits (O_NONBLOCK: a FIFO
// without a writer would otherwise block it).
std::string read_regular_file(const std::string& host_path, std::string_view path, std::size_t max_bytes,
                              bool whole_file) {
    if (host_path.empty()) throw errno_error(ENOENT, path);
    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0) throw errno_error(errno, path);
    require_regular_file(st, path);
    Fd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) throw errno_error(errno, path);
    if (::fstat(fd.get(), &st) != 0) throw errno_error(errno, path);
    require_regular_file(st, path);
    const auto size = static_cast<std::uintmax_t>(st.st_size > 0 ? st.st_size : 0);
    if (whole_file && size > max_bytes) throw errno_error(EFBIG, path);

    // One byte past the limit tells a file that grew since fstat.
    const std::size_t wanted = whole_file && max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
    std::string data;
    data.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, max_bytes)));
    char buffer[65536];
    while (data.size() < wanted) {
        const std::size_t want = std::min(sizeof buffer, wanted - data.size());
        const ssize_t n = ::read(fd.get(), buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errno_error(errno, path);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    if (data.size() > max_bytes) throw errno_error(EFBIG, path);
    return data;
}

}  // namespace

bool PosixPlatform::exists(std::string_view path) const noexcept {
    try {
        const std::string p = host(path);
        struct stat st {};
        return !p.empty() && ::stat(p.c_str(), &st) == 0;
    } catch (...) {
        return false;
    }
}

bool PosixPlatform::is_directory(std::string_view path) const noexcept {
    try {
        const std::string p = host(path);
        struct stat st {};
        return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } catch (...) {
        return false;
    }
}

FileKind PosixPlatform::file_kind(std::string_view path) const noexcept {
    try {
        const std::string p = host(path);
        struct stat st {};
        if (p.empty() || ::lstat(p.c_str(), &st) != 0) return FileKind::missing;
        return kind_of(st);
    } catch (...) {
        return FileKind::missing;
    }
}

std::vector<FolderEntry> PosixPlatform::list_folder(std::string_view path) const {
    const std::string p = host(path);
    if (p.empty()) throw errno_error(ENOENT, path);
    Fd fd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw errno_error(errno, path);
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) throw errno_error(errno, path);
    const int dir_fd = fd.release();  // closedir closes it
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            struct stat st {};
            const FileKind kind =
                ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? kind_of(st) : FileKind::missing;
            if (kind != FileKind::missing) entries.push_back({name, kind});  // gone meanwhile otherwise
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throw errno_error(error, path);
    return entries;
}

std::uint64_t PosixPlatform::free_space(std::string_view folder) const {
    const std::string p = host(folder);
    if (p.empty()) throw errno_error(ENOENT, folder);
    struct statvfs volume {};
    if (::statvfs(p.c_str(), &volume) != 0) throw errno_error(errno, folder);
    return static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
}

bool PosixPlatform::is_locked(std::string_view path) const {
    const std::string p = host(path);
    if (p.empty()) return false;
    // Not through a link, and not waiting on a pipe or a device.
    Fd fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return false;
        throw errno_error(errno, path);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw errno_error(errno, path);
    if (!S_ISREG(st.st_mode)) return false;
    // A write lock would conflict with any lock another open file holds.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_GETLK, &probe) != 0) throw errno_error(errno, path);
    return probe.l_type != F_UNLCK;
}

std::string PosixPlatform::read_file(std::string_view path, std::size_t max_bytes) const {
    return read_regular_file(host(path), path, max_bytes, true);
}

std::string PosixPlatform::read_file_prefix(std::string_view path, std::size_t max_bytes) const {
    return read_regular_file(host(path), path, max_bytes, false);
}

std::unique_ptr<InputFile> PosixPlatform::open_file_beneath(std::string_view folder,
                                                            std::string_view relative_path) const {
    const std::string shown = std::string(folder) + core::path_separator(style_) + std::string(relative_path);
    if (!core::is_safe_relative_path(relative_path)) throw errno_error(EACCES, shown);
    // Components split at either separator: a slash left inside one would let
    // openat walk through a link unchecked.
    std::vector<std::string> components = core::relative_components(relative_path);
    const std::string name = components.back();
    components.pop_back();
    const Fd dir = posix::open_folders_beneath(host(folder), components, shown, false);
    // Not following a last link, and not waiting on a pipe or a device.
    Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) throw errno_error(errno, shown);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throw errno_error(errno, shown);
    if (!S_ISREG(st.st_mode)) throw errno_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, shown);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return posix::make_input_file(file.release(), static_cast<std::uint64_t>(st.st_size), shown);
}

}  // namespace velmora::platform
