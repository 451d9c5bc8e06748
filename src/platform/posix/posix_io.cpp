/*
 * Wraps POSIX descriptors in objects that own them and turns failed calls into PlatformError with
 * the errno text and the path. The two make_ functions take over an open descriptor and hand back
 * a file object whose Fd member closes it. Both file types and the folder walk raise their errors
 * through errno_error, apart from a write to a closed file and a lock that is taken.
 */
#include "platform/posix/posix_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::platform::posix {

std::string errno_text(int error, std::string_view path) {
    return "[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + std::string(path) + "'";
}

// Sorts the error into the reason callers branch on: EROFS counts as access_denied beside EACCES
// and EPERM, EEXIST is already_exists, and any other number stays `other`.
PlatformError errno_error(int error, std::string_view path) {
    using Reason = PlatformError::Reason;
    Reason reason = Reason::other;
    if (error == EACCES || error == EPERM || error == EROFS) reason = Reason::access_denied;
    if (error == EEXIST) reason = Reason::already_exists;
    return PlatformError(errno_text(error, path), reason);
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

// The new descriptor must differ from the one held, which is closed first.
void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// Loops because write may take only a part: if 4 of 10 bytes go out, the remaining 6 are tried
// next. A signal (EINTR) just repeats the call.
void write_all(int fd, std::string_view bytes, std::string_view path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errno_error(errno, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

Fd open_folders_beneath(const std::string& base, const std::vector<std::string>& components, std::string_view shown,
                        bool create) {
    if (base.empty()) throw errno_error(ENOENT, shown);
    Fd folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) throw errno_error(errno, shown);
    for (const std::string& component : components) {
        // EEXIST is no failure here; the openat below decides whether the existing entry is a real
        // folder.
        if (create && ::mkdirat(folder.get(), component.c_str(), 0755) != 0 && errno != EEXIST)
            throw errno_error(errno, shown);
        // O_NOFOLLOW: a link in a folder's place is refused (ELOOP or ENOTDIR).
        const int next = ::openat(folder.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) throw errno_error(errno, shown);
        // The parent is closed only now, since openat needed it to find the child.
        folder.reset(next);
    }
    return folder;
}

namespace {

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}

    std::size_t read(char* buffer, std::size_t capacity) override {
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer, capacity);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw errno_error(errno, path_);
        }
    }
    std::uint64_t size() const override { return size_; }

private:
    Fd fd_;
    std::uint64_t size_;
    std::string path_;
};

class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    void write(std::string_view bytes) override { write_all(open_fd(), bytes, path_); }
    void flush_to_disk() override {
        if (::fsync(open_fd()) != 0) throw errno_error(errno, path_);
    }
    // An open file description's lock (F_OFD_SETLK): it belongs to this
    // open file, not to the process, so no other descriptor's close (a
    // lock test of this process included) can drop it.
    void lock_exclusively() override {
        // The zeroed start and length cover the whole file however far it grows, and this lock
        // type requires l_pid to be 0.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(open_fd(), F_OFD_SETLK, &lock) == 0) return;
        // Either number means that another open file holds a conflicting lock.
        if (errno == EAGAIN || errno == EACCES)
            throw PlatformError(errno_text(errno, path_), PlatformError::Reason::locked);
        throw errno_error(errno, path_);
    }
    void close() override {
        // Released before closing, so a failed close is not repeated by the destructor and a
        // second call does nothing.
        const int fd = fd_.release();
        if (fd >= 0 && ::close(fd) != 0) throw errno_error(errno, path_);
    }

private:
    int open_fd() const {
        if (fd_.get() < 0) throw PlatformError("write to a closed file: '" + path_ + "'");
        return fd_.get();
    }
    Fd fd_;
    std::string path_;
};

}  // namespace

std::unique_ptr<InputFile> make_input_file(int fd, std::uint64_t size, std::string path) {
    return std::make_unique<PosixInputFile>(fd, size, std::move(path));
}

std::unique_ptr<OutputFile> make_output_file(int fd, std::string path) {
    return std::make_unique<PosixOutputFile>(fd, std::move(path));
}

}  // namespace velmora::platform::posix
