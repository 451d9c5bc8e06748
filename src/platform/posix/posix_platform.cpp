/*
 * Carries out the launcher's file, folder and process requests with POSIX calls. A path arrives as
 * Windows text, host() maps it, and an empty result means it names nothing on this host; error
 * texts quote the path as the caller gave it. Opened descriptors pass to small owning objects that
 * close them, and streamed files keep theirs until the returned object is destroyed or closed.
 * Opening, reading and writing report failure by exception, while the existence tests, folder
 * creation and removal answer with a value. Child processes start in spawn_detached, and its
 * callers must reap them.
 */
#include "platform/posix/posix_platform.hpp"

#include "core/atomic_sibling.hpp"
#include "core/relative_path.hpp"
#include "core/windows_path.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace velmora::platform {
namespace {

// `what` only decides whether the path is added; its own text does not appear. Error 2 with "open"
// and a.txt gives "[Errno 2] No such file or directory: 'a.txt'".
std::string errno_text(int error, std::string_view what, std::string_view path) {
    std::string text = "[Errno " + std::to_string(error) + "] " + std::strerror(error);
    if (!what.empty()) text += ": '" + std::string(path) + "'";
    return text;
}

// Looks at the first two characters alone, so "C:", "C:a" and "c:\a" all pass. After a true result
// path[0] is certain to be an ASCII letter, which drive_folder relies on.
bool is_drive_path(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Returns only when all bytes are handed to the kernel. A short write is continued from where it
// stopped: after 4 of 10 bytes the view shrinks to the last 6. EINTR repeats the call with nothing
// lost.
void write_all(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw PlatformError(errno_text(errno, "write", path));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Owns the descriptor it is given. The destructor closes without reporting an error, so a caller
// that must know whether the file was completed has to call close() itself.
class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixOutputFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    void write(std::string_view bytes) override {
        if (fd_ < 0) throw PlatformError("write to a closed file: '" + path_ + "'");
        write_all(fd_, bytes, path_);
    }
    void close() override {
        if (fd_ < 0) return;
        int fd = fd_;
        // Cleared before the close, so that neither the destructor nor a second close() closes the
        // same number again, even when this one throws.
        fd_ = -1;
        if (::close(fd) != 0) throw PlatformError(errno_text(errno, "close", path_));
    }

private:
    int fd_;
    std::string path_;
};

// The pointers lead into `storage`, which must outlive the result and stay unchanged while it is
// used. The null at the end is how exec finds the end of the list.
std::vector<char*> argv_of(std::vector<std::string>& storage) {
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs a program detached from our process group; a waiter thread reaps it so
// no zombie stays behind. Returns the child's pid.
pid_t spawn_detached(std::vector<std::string> args, const std::string& working_folder, bool inherit) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applies in the child alone; the launcher's own working folder does not move.
    if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    // Closes everything from descriptor 3 up in the child, leaving standard input, output and
    // error.
    if (!inherit) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session takes the child off our terminal, so a Ctrl+C meant for the launcher does not
    // reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    auto argv = argv_of(args);
    pid_t pid = 0;
    // A program name without a slash is searched for in PATH. The error comes back as the return
    // value, not in errno. On success the pid is the caller's to reap: open_with_shell and
    // start_process both do so with waitpid.
    int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw PlatformError(errno_text(rc, "spawn", args[0]));
    return pid;
}

// Root "/r/" and letter 'c' give "/r/C": trailing slashes are dropped and the letter is made upper
// case, so "c:" and "C:" share one folder on a case-sensitive file system.
std::string drive_folder(char letter, std::string_view drive_root) {
    std::string out(drive_root);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    out += '/';
    out += static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter);
    return out;
}

// --- Reading files --------------------------------------------------------

// Only a regular file is read: a folder, FIFO, socket or device in a file's
// place is refused before anything is read from it.
void require_regular_file(const struct stat& st, std::string_view path) {
    if (S_ISREG(st.st_mode)) return;
    if (S_ISDIR(st.st_mode)) throw PlatformError(errno_text(EISDIR, "open", path));
    throw PlatformError("Not a regular file: '" + std::string(path) + "'");
}

// Closes the descriptor on every way out of read_regular_file, the throwing ones included.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads a regular file: the whole of it, refusing one of more than max_bytes
// (whole_file), or its first max_bytes. The kind is checked before opening,
// so a device is never opened, and again on the open descriptor, so a swap
// in between is caught; the open itself never waits (O_NONBLOCK: a FIFO
// without a writer would otherwise block it).
std::string read_regular_file(const std::string& host_path, std::string_view path, std::size_t max_bytes,
                              bool whole_file) {
    // host() gives an empty string for a path with no place on this host; it is reported like a
    // missing file.
    if (host_path.empty()) throw PlatformError(errno_text(ENOENT, "open", path));
    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0) throw PlatformError(errno_text(errno, "open", path));
    require_regular_file(st, path);
    FileDescriptor fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) throw PlatformError(errno_text(errno, "open", path));
    if (::fstat(fd.get(), &st) != 0) throw PlatformError(errno_text(errno, "stat", path));
    require_regular_file(st, path);
    const auto size = static_cast<std::uintmax_t>(st.st_size > 0 ? st.st_size : 0);
    // Refuses a file already known to be too large before reading any of it.
    if (whole_file && size > max_bytes) throw PlatformError(errno_text(EFBIG, "read", path));

    // One byte past the limit tells a file that grew since fstat.
    const std::size_t wanted = whole_file && max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
    std::string data;
    // Only a hint to avoid regrowth, capped by max_bytes. The loop below goes by what read
    // returns, so a size of 0 or an outdated one does no harm.
    data.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, max_bytes)));
    char buffer[65536];
    // With a limit of 10, whole_file asks for up to 11 bytes and a prefix read for 10. At a limit
    // of SIZE_MAX one is not added, as the sum would wrap to 0 and nothing would be read.
    while (data.size() < wanted) {
        const std::size_t want = std::min(sizeof buffer, wanted - data.size());
        const ssize_t n = ::read(fd.get(), buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw PlatformError(errno_text(errno, "read", path));
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    // Reached with an eleventh byte at a limit of 10. It cannot happen for a prefix read, which
    // stops at the limit itself.
    if (data.size() > max_bytes) throw PlatformError(errno_text(EFBIG, "read", path));
    return data;
}

// --- Drive mapping ----------------------------------------------------------

// What follows a drive designator, as a host path below the drive's folder:
// "" for the drive itself, else "/" and the components. A drive-relative
// path ("C:a") is taken from the drive's root, and ".." never climbs above
// it, so no drive path leads out of its drive folder.
std::string path_inside_drive(std::string_view rest) {
    if (rest.empty()) return {};
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        // Takes one component per turn: "\a\.\b\..\c" leaves a and c on the list and becomes
        // "/a/c". The empty piece before the first backslash is skipped like ".".
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // With nothing left to remove, ".." is dropped, so "\..\a" gives "/a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // A rest of just "\" ends here with no parts and yields "/", while an empty rest has already
    // returned "".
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
    // For the text "c:\a" and the root "/r" the result is "/r/C/a". Without a root a drive has no
    // place on the host, so the answer is empty.
    if (is_drive_path(rest)) {
        if (drive_root.empty()) return {};
        return drive_folder(rest[0], drive_root) + path_inside_drive(rest.substr(2));
    }
    if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') return {};
    std::string out;
    // A path without a drive only has its separators turned, "a\b" to "a/b"; the drive root plays
    // no part in it.
    for (char c : rest) out += (c == '\\') ? '/' : c;
    return out;
}

PosixPlatform::PosixPlatform(std::string drive_root) : drive_root_(std::move(drive_root)) {}

// Takes effect from the next open_with_shell call: `program` is what gets started, `wait` how long
// its exit status is waited for.
void PosixPlatform::set_shell_opener(std::string program, std::chrono::milliseconds wait) {
    shell_opener_ = std::move(program);
    shell_wait_ = wait;
}

// The step from caller's path to system call. Callers must expect "" and must not join anything to
// it, since "" plus "/x" would name a real place.
std::string PosixPlatform::host(std::string_view path) const { return map_windows_path_to_host(path, drive_root_); }

// A variable that is set but empty gives an empty string; nullopt means that it is not set. The
// copy of the name supplies the terminating zero that getenv needs.
std::optional<std::string> PosixPlatform::environment(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string PosixPlatform::home_folder() const {
    // An empty HOME counts as unset. The user database is asked next, and "/" is the last resort,
    // so the result is not left empty by a missing entry.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string PosixPlatform::temp_folder() const {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
        // Trailing slashes go, so "/var/tmp/" becomes "/var/tmp", but a lone "/" stays.
        std::string t = tmp;
        while (t.size() > 1 && t.back() == '/') t.pop_back();
        return t;
    }
    return "/tmp";
}

// stat follows links, so a link whose target is gone does not exist here, though file_kind still
// calls it a link. The catch keeps the noexcept promise when building the host path throws.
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

// All or nothing: a file longer than max_bytes is an error, not a shortened result.
std::string PosixPlatform::read_file(std::string_view path, std::size_t max_bytes) const {
    return read_regular_file(host(path), path, max_bytes, true);
}

// Returns at most max_bytes and does not say whether more followed; a shorter file comes back
// whole.
std::string PosixPlatform::read_file_prefix(std::string_view path, std::size_t max_bytes) const {
    return read_regular_file(host(path), path, max_bytes, false);
}

std::unique_ptr<OutputFile> PosixPlatform::create_file(std::string_view path) {
    const std::string p = host(path);
    // Empties an existing file and follows a link to its target; create_new_file is the variant
    // that does neither. An empty host path needs no test of its own, as open fails on it with
    // ENOENT.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw PlatformError(errno_text(errno, "open", path));
    return std::make_unique<PosixOutputFile>(fd, std::string(path));
}

void PosixPlatform::replace_file_atomically(std::string_view path, std::string_view bytes) {
    const std::string target = host(path);
    if (target.empty()) throw PlatformError(errno_text(ENOENT, "open", path));
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Has to run before the open below: a sibling left under our own process id would make O_EXCL
    // fail.
    remove_stale_siblings(folder, name);
    // The process id keeps two launchers that write the same target apart. Within one process,
    // calls for the same path must not overlap, because they would share this name.
    const std::string temporary = folder + core::atomic_sibling_name(name, static_cast<std::uint32_t>(::getpid()));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw PlatformError(errno_text(errno, "open", path));
    try {
        // The data is synced before the rename, so the target's name is not moved to content that
        // is still waiting to be written out. On any error the sibling is removed and the target
        // has not been touched.
        write_all(fd, bytes, std::string(path));
        if (::fsync(fd) != 0) throw PlatformError(errno_text(errno, "fsync", path));
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        // Saved first, because unlink may overwrite errno.
        int error = errno;
        ::unlink(temporary.c_str());
        throw PlatformError(errno_text(error, "close", path));
    }
    // Replaces the target in one step: other processes see either the old content or the new. If
    // the target is a link, the link itself is replaced, not the file it points to.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        throw PlatformError(errno_text(error, "rename", path));
    }
}

void PosixPlatform::remove_stale_siblings(const std::string& folder, const std::string& name) {
    DIR* listing = ::opendir(folder.c_str());
    // Cleaning up is optional, so an unreadable folder is passed over here.
    if (listing == nullptr) return;
    const pid_t own = ::getpid();
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const auto process = core::atomic_sibling_process(name, entry->d_name);
        // Skips entries that are not siblings of exactly this file name.
        if (!process) continue;
        // kill with signal 0 sends nothing and only tests for the process. ESRCH alone counts as
        // gone: EPERM means it runs under another user, and its sibling stays. Ids of 0 or below
        // are sorted out before kill, where they would address process groups.
        const pid_t pid = static_cast<pid_t>(*process);
        // Our own id's sibling can only be left by an earlier process that
        // had the same id; any other is stale once its process is gone.
        const bool gone = pid == own || pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
        // Names are collected first and removed after the listing is closed, so the folder does
        // not change while it is being read.
        if (gone) stale.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    // unlink removes a link itself, never what it points to.
    for (const std::string& file : stale) ::unlink((folder + file).c_str());
}

bool PosixPlatform::remove_file(std::string_view path) noexcept {
    try {
        const std::string p = host(path);
        // unlink does not remove folders on Linux, and it takes a link itself rather than its
        // target.
        return !p.empty() && ::unlink(p.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

// Succeeds when the folder already exists. On failure the folders made so far are left in place.
FolderResult PosixPlatform::create_folders(std::string_view path) {
    const std::string target = host(path);
    if (target.empty()) return {FolderResult::Kind::other_error, errno_text(ENOENT, "mkdir", path)};
    // A drive's folder stands for the drive itself: it is never created.
    std::size_t floor = 0;
    // Everything up to `floor` is taken as given. With the root "/r", "C:\a\b" becomes "/r/C/a/b"
    // and the floor is 4, the length of "/r/C".
    if (is_drive_path(path)) {
        const std::string drive = drive_folder(path[0], drive_root_);
        struct stat st {};
        if (::stat(drive.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {FolderResult::Kind::other_error, errno_text(ENOENT, "mkdir", path)};
        floor = drive.size();
    }
    // Walk down from the top, creating each missing folder.
    for (std::size_t end = floor; end <= target.size(); ++end) {
        // Stops at each slash and at the end. In "/r/C/a/b" with floor 4, end 4 is skipped as the
        // drive itself, 6 gives "/r/C/a" and 8 the whole path.
        if (end < target.size() && target[end] != '/') continue;
        const std::string prefix = target.substr(0, end);
        if (prefix.size() <= floor || prefix == "/") continue;
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            // A non-folder at the very end is reported as existing, one further up as not being a
            // folder, which is how mkdir itself tells the two apart.
            const int error = end == target.size() ? EEXIST : ENOTDIR;
            return {FolderResult::Kind::other_error, errno_text(error, "mkdir", path)};
        }
        if (::mkdir(prefix.c_str(), 0755) == 0) continue;
        const int error = errno;
        // Another process may create the folder between the stat and the mkdir; that is as good as
        // having made it here.
        if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;  // a race
        if (error == EACCES || error == EPERM || error == EROFS)
            return {FolderResult::Kind::access_denied, errno_text(error, "mkdir", path)};
        return {FolderResult::Kind::other_error, errno_text(error, "mkdir", path)};
    }
    // A default result stands for success.
    return {};
}

std::optional<std::string> PosixPlatform::read_registry_string(RegistryHive, std::string_view,
                                                               std::string_view) const {
    return std::nullopt;  // no registry on this host
}

void PosixPlatform::open_with_shell(std::string_view address) {
    // The desktop's URL handler; its exit status says whether a handler took it.
    // Handing over an address is the job here; it goes as one argument and
    // no shell reads it.
    pid_t pid = spawn_detached({shell_opener_, std::string(address)}, {}, false);
    // A steady clock, so that setting the system time neither cuts the wait short nor stretches
    // it.
    const auto deadline = std::chrono::steady_clock::now() + shell_wait_;
    int status = 0;
    for (;;) {
        // WNOHANG makes this a poll: 0 while the program runs, its pid once it has ended, -1 on an
        // error. The loop looks again every 10 ms until the deadline.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            // Still running after a while: the handler has taken the address.
            std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An exit status exists only after a normal end; a program killed by a signal is reported as
    // -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw PlatformError(shell_opener_ + " could not open '" + std::string(address) + "' (exit status " +
                            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
}

void PosixPlatform::start_process(const ProcessRequest& request) {
    // Only the program's path is mapped. The arguments go through unchanged, so a path among them
    // must already be in the form the program understands.
    std::vector<std::string> args{host(request.application)};
    for (const auto& a : request.arguments) args.push_back(a);
    std::string folder = request.working_folder.empty() ? std::string() : host(request.working_folder);
    // Tested before spawning, so that the error names the working folder rather than the program.
    if (!folder.empty() && !is_directory(request.working_folder))
        throw PlatformError(errno_text(ENOENT, "chdir", request.working_folder));
    pid_t pid = spawn_detached(std::move(args), folder, request.inherit_handles);
    // The thread only collects the exit status, which nobody reads. It holds a copy of the pid and
    // no reference to this object, so it may outlive the platform.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

// Does nothing here, and false says so.
bool PosixPlatform::set_app_user_model_id(std::string_view) { return false; }

// --- Exclusive creation and streamed reading -------------------------------

namespace {

// A regular file opened for reading in chunks.
class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
    // The descriptor passed in is owned from construction on and must be valid, as it is closed
    // without a test.
    ~PosixInputFile() override { ::close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::size_t read(char* buffer, std::size_t capacity) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, capacity);
            // A result of 0 for a nonempty buffer is the end of the file. Fewer bytes than asked
            // for are normal, so callers read on until 0.
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw PlatformError(errno_text(errno, "read", path_));
        }
    }
    // The size when the file was opened; reading may yield more or less if the file changes
    // meanwhile.
    std::uint64_t size() const override { return size_; }

private:
    int fd_;
    std::uint64_t size_;
    std::string path_;
};

}  // namespace

std::unique_ptr<OutputFile> PosixPlatform::create_new_file(std::string_view path) {
    const std::string p = host(path);
    if (p.empty()) throw PlatformError(errno_text(ENOENT, "open", path));
    // O_EXCL fails on any existing name, a link included, and never
    // follows one; O_NOFOLLOW says so once more.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // An existing name is an expected answer and gives nullptr, so callers must test the
        // pointer; other failures throw.
        if (errno == EEXIST) return nullptr;
        throw PlatformError(errno_text(errno, "open", path));
    }
    return std::make_unique<PosixOutputFile>(fd, std::string(path));
}

std::unique_ptr<InputFile> PosixPlatform::open_file_stream(std::string_view path) const {
    const std::string p = host(path);
    if (p.empty()) throw PlatformError(errno_text(ENOENT, "open", path));
    // A link as the last component is refused, unlike in read_file, but links among the folders
    // above it are followed. O_NONBLOCK keeps a FIFO without a writer from holding up the open.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw PlatformError(errno_text(errno, "open", path));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        throw PlatformError(errno_text(error, "open", path));
    }
    // Reads of a regular file do not block; the flag only guarded the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixInputFile>(fd, static_cast<std::uint64_t>(st.st_size), std::string(path));
}

std::uint32_t PosixPlatform::process_id() const { return static_cast<std::uint32_t>(::getpid()); }

std::string PosixPlatform::executable_path() const {
    char buffer[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure gives an empty string.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

void PosixPlatform::exit_process(int status) {
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered output
    // would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// --- Folder listings, file kinds, streamed reads and link-safe removal ---

namespace {

// Can answer `link` only if `st` came from a call that does not follow links, as lstat and fstatat
// with AT_SYMLINK_NOFOLLOW do here.
FileKind kind_of(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return FileKind::link;
    if (S_ISDIR(st.st_mode)) return FileKind::folder;
    if (S_ISREG(st.st_mode)) return FileKind::file;
    return FileKind::other;
}

// Closes a descriptor when it goes out of scope.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Used to step from a folder to its child. `fd` must not be the descriptor already held, which
    // is closed first.
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

std::vector<FolderEntry> PosixPlatform::list_folder(std::string_view path) const {
    const std::string p = host(path);
    if (p.empty()) throw PlatformError(errno_text(ENOENT, "opendir", path));
    FdGuard fd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw PlatformError(errno_text(errno, "opendir", path));
    // Takes over the descriptor only on success; after a failure the guard still closes it.
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) throw PlatformError(errno_text(errno, "opendir", path));
    const int dir_fd = fd.release();  // closedir closes it
    std::vector<FolderEntry> entries;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // therefore cleared before each call, also after fstatat, which may have set it.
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
    // Kept before closedir can change errno. An error discards the entries read so far rather than
    // passing off a partial list as complete.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throw PlatformError(errno_text(error, "readdir", path));
    return entries;
}

FileKind PosixPlatform::file_kind(std::string_view path) const noexcept {
    try {
        const std::string p = host(path);
        struct stat st {};
        // Any failure to look at the path reads as missing. lstat is what lets a link be seen as a
        // link, even a broken one.
        if (p.empty() || ::lstat(p.c_str(), &st) != 0) return FileKind::missing;
        return kind_of(st);
    } catch (...) {
        return FileKind::missing;
    }
}

std::unique_ptr<InputFile> PosixPlatform::open_file_beneath(std::string_view folder,
                                                            std::string_view relative_path) const {
    const std::string base = host(folder);
    if (base.empty()) throw PlatformError(errno_text(ENOENT, "open", folder));
    // For error texts alone; the walk itself uses the base folder's descriptor and the separate
    // components.
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    // Comes before the first open, so a refused path touches nothing on disk.
    if (!core::is_safe_relative_path(relative_path)) throw PlatformError(errno_text(EACCES, "open", shown));
    // Components split at either separator: a slash left inside one would let
    // openat walk through a link unchecked.
    const std::vector<std::string> components = core::relative_components(relative_path);

    FdGuard dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) throw PlatformError(errno_text(errno, "open", shown));
    // Opens all but the last component: for "a\b\c.txt" first a, then b inside it, and c.txt after
    // the loop. Each step starts from the open descriptor, so renaming a folder already passed
    // cannot redirect the walk. Links are allowed in the base folder's own path, not below it.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const int next = ::openat(dir.get(), components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) throw PlatformError(errno_text(errno, "open", shown));
        dir.reset(next);
    }
    // Not following a last link, and not waiting on a pipe or a device.
    FdGuard file(::openat(dir.get(), components.back().c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) throw PlatformError(errno_text(errno, "open", shown));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throw PlatformError(errno_text(errno, "stat", shown));
    if (!S_ISREG(st.st_mode)) throw PlatformError(errno_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "open", shown));
    // The flag was needed for the open alone, so the stream goes back to ordinary blocking reads.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<PosixInputFile>(file.release(), static_cast<std::uint64_t>(st.st_size), shown);
}

RemoveResult PosixPlatform::remove_file_or_link(std::string_view path) {
    const std::string p = host(path);
    struct stat st {};
    // lstat keeps a link to a folder from looking like a folder: the link is removed, while a real
    // folder is refused.
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) return {RemoveResult::Kind::missing, {}};
    if (S_ISDIR(st.st_mode)) return {RemoveResult::Kind::refused, errno_text(EISDIR, "unlink", path)};
    if (::unlink(p.c_str()) == 0) return {};
    // The entry vanished between the lstat and the unlink, which counts as missing, not as
    // refused.
    if (errno == ENOENT) return {RemoveResult::Kind::missing, {}};
    return {RemoveResult::Kind::refused, errno_text(errno, "unlink", path)};
}

std::unique_ptr<Platform> make_native_platform() {
    // Without this variable the root is empty, and drive paths then map to nothing; paths without
    // a drive still work.
    const char* root = std::getenv("VELMORA_DRIVE_ROOT");
    return std::make_unique<PosixPlatform>(root ? root : "");
}

}  // namespace velmora::platform
