// The Linux system apart from files: environment, folders, the shell,
// processes and this process.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/posix/posix_io.hpp"
#include "platform/posix/posix_platform.hpp"

extern char** environ;

namespace velmora::platform {
namespace {

std::vector<char*> argv_of(std::vector<std::string>& storage) {
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs a program detached from our process group. Returns the child's pid;
// the caller reaps it.
pid_t spawn_detached(std::vector<std::string> args, const std::string& working_folder, bool inherit) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    if (!inherit) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    auto argv = argv_of(args);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw posix::errno_error(rc, args[0]);
    return pid;
}

// A waiter thread reaps the child, so no zombie stays behind.
void reap_later(pid_t pid) {
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

std::optional<std::string> PosixPlatform::environment(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string PosixPlatform::home_folder() const {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string PosixPlatform::temp_folder() const {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
        std::string t = tmp;
        while (t.size() > 1 && t.back() == '/') t.pop_back();
        return t;
    }
    return "/tmp";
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
    const auto deadline = std::chrono::steady_clock::now() + shell_wait_;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            // Still running after a while: the handler has taken the address.
            reap_later(pid);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw PlatformError(shell_opener_ + " could not open '" + std::string(address) + "' (exit status " +
                            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
}

void PosixPlatform::start_process(const ProcessRequest& request) {
    std::vector<std::string> args{host(request.application)};
    for (const auto& a : request.arguments) args.push_back(a);
    std::string folder = request.working_folder.empty() ? std::string() : host(request.working_folder);
    if (!folder.empty() && !is_directory(request.working_folder))
        throw posix::errno_error(ENOENT, request.working_folder);
    reap_later(spawn_detached(std::move(args), folder, request.inherit_handles));
}

bool PosixPlatform::process_is_running(std::uint32_t process_id) const {
    const auto pid = static_cast<pid_t>(process_id);
    if (pid <= 0) return false;
    // A process we may not signal (EPERM) still runs.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool PosixPlatform::set_app_user_model_id(std::string_view) { return false; }

std::uint32_t PosixPlatform::process_id() const { return static_cast<std::uint32_t>(::getpid()); }

std::string PosixPlatform::executable_path() const {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

void PosixPlatform::exit_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

std::unique_ptr<Platform> make_native_platform() {
    const char* root = std::getenv("VELMORA_DRIVE_ROOT");
    return std::make_unique<PosixPlatform>(root ? root : "");
}

}  // namespace velmora::platform
