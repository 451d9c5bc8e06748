// One launcher per user and display: a lock file held with flock (the
// kernel drops it with the process, so a crash leaves nothing that blocks)
// and a Unix socket beside it on which the holder hears "show yourself".
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/posix/posix_io.hpp"
#include "platform/posix/posix_platform.hpp"

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;

// What a second start sends, and how long a reader waits for it.
constexpr std::string_view SHOW_REQUEST = "show\n";
constexpr int REQUEST_READ_MS = 500;

// A folder only this user can enter: a real folder (no link), owned by us,
// with no rights for group or others.
bool is_private_folder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

std::string runtime_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (is_private_folder(runtime)) return runtime;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/velmora-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw posix::errno_error(errno, folder);
    if (!is_private_folder(folder))
        throw PlatformError("not a private folder of this user: '" + folder + "'", PlatformError::Reason::access_denied);
    return folder;
}

// "<name>-<display>", the display's name with anything but letters, digits,
// '-' and '.' as '_' (":0" becomes "_0").
std::string claim_base_name(std::string_view name) {
    const char* display = std::getenv("DISPLAY");
    std::string base(name);
    base += '-';
    for (const char c : std::string_view(display && *display ? display : "none")) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.';
        base += plain ? c : '_';
    }
    return base;
}

struct ClaimPaths {
    std::string lock, socket;
};

ClaimPaths claim_paths(std::string_view name) {
    const std::string stem = runtime_folder() + "/" + claim_base_name(name);
    return {stem + ".lock", stem + ".sock"};
}

// The socket's address; false when the path does not fit one.
bool socket_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

class PosixInstanceClaim final : public InstanceClaim {
public:
    PosixInstanceClaim(int lock_fd, int listen_fd, std::string socket_path)
        : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}
    ~PosixInstanceClaim() override {
        // The socket goes while the lock still says it is ours.
        if (listen_fd_ >= 0) {
            ::unlink(socket_path_.c_str());
            ::close(listen_fd_);
        }
        ::close(lock_fd_);
    }

    bool wait_for_request(std::chrono::milliseconds limit) override {
        if (listen_fd_ < 0) {
            std::this_thread::sleep_for(limit);
            return false;
        }
        pollfd waiting{listen_fd_, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0) return false;
        const int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return false;
        const bool asked = read_request(peer);
        ::close(peer);
        return asked;
    }

private:
    static bool read_request(int peer) {
        char buffer[16];
        std::size_t got = 0;
        while (got < SHOW_REQUEST.size()) {
            pollfd readable{peer, POLLIN, 0};
            if (::poll(&readable, 1, REQUEST_READ_MS) <= 0) return false;
            const ssize_t n = ::read(peer, buffer + got, sizeof buffer - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return std::string_view(buffer, got) == SHOW_REQUEST;
    }

    int lock_fd_;
    int listen_fd_;  // -1: the socket could not be made; the claim still holds
    std::string socket_path_;
};

// The listening socket at `path`, in place of whatever a crashed holder
// left there; -1 when it cannot be made.
int listen_at(const std::string& path) {
    sockaddr_un address{};
    if (!socket_address(path, address)) return -1;
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<InstanceClaim> PosixPlatform::claim_instance(std::string_view name) {
    const ClaimPaths paths = claim_paths(name);
    // Close-on-exec: a program the launcher starts (Steam, the browser) must
    // not carry the lock on after the launcher has ended.
    const int lock_fd = ::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_fd < 0) throw posix::errno_error(errno, paths.lock);
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lock_fd);
        if (error == EWOULDBLOCK) return nullptr;
        throw posix::errno_error(error, paths.lock);
    }
    return std::make_unique<PosixInstanceClaim>(lock_fd, listen_at(paths.socket), paths.socket);
}

bool PosixPlatform::ask_instance_to_show(std::string_view name, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    try {
        sockaddr_un address{};
        if (!socket_address(claim_paths(name).socket, address)) return false;
        // The holder may still be on its way to listening: try until the limit.
        for (;;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                const bool sent = ::send(fd, SHOW_REQUEST.data(), SHOW_REQUEST.size(), MSG_NOSIGNAL) ==
                                  static_cast<ssize_t>(SHOW_REQUEST.size());
                ::close(fd);
                return sent;
            }
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace velmora::platform
