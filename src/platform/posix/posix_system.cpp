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
#include <algorithm>
#include <optional>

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

namespace {

// Waits up to `wait` for a handler that was given an address: its exit
// status, or nothing when it still runs (it has taken the address; it is
// reaped later).
std::optional<int> handler_status(pid_t pid, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            reap_later(pid);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program's full path: a name with a slash as it is, a bare name from
// the folders on PATH (empty entries, the working folder, are skipped); an
// executable regular file only.
std::optional<std::string> find_program(std::string_view program) {
    const auto runnable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.empty() || program.find('\0') != std::string_view::npos) return std::nullopt;
    if (program.find('/') != std::string_view::npos)
        return runnable(std::string(program)) ? std::optional(std::string(program)) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::string_view folder = folders.substr(0, end);
        folders.remove_prefix(end < folders.size() ? end + 1 : end);
        if (folder.empty()) continue;
        std::string candidate = std::string(folder) + "/" + std::string(program);
        if (runnable(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

void PosixPlatform::open_with_shell(std::string_view address) {
    // The desktop's URL handler; its exit status says whether a handler took it.
    // Handing over an address is the job here; it goes as one argument and
    // no shell reads it.
    pid_t pid = spawn_detached({shell_opener_, std::string(address)}, {}, false);
    const std::optional<int> status = handler_status(pid, shell_wait_);
    if (status && *status != 0)
        throw PlatformError(shell_opener_ + " could not open '" + std::string(address) + "' (exit status " +
                            std::to_string(*status) + ")");
}

ProgramAnswer PosixPlatform::open_with_program(std::string_view program, const std::vector<std::string>& arguments) {
    const std::optional<std::string> found = find_program(program);
    if (!found) return {ProgramAnswer::Kind::not_found, std::string(program) + ": not found on PATH"};
    std::vector<std::string> args{*found};
    args.insert(args.end(), arguments.begin(), arguments.end());
    try {
        const std::optional<int> status = handler_status(spawn_detached(std::move(args), {}, false), shell_wait_);
        if (!status || *status == 0) return {};
        return {ProgramAnswer::Kind::refused, std::string(program) + ": exit status " + std::to_string(*status)};
    } catch (const std::exception& error) {
        return {ProgramAnswer::Kind::refused, error.what()};
    }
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

// Tk on X11 takes its scaling from the X server's resolution already.
std::optional<int> PosixPlatform::display_dpi() const { return std::nullopt; }

bool PosixPlatform::set_app_user_model_id(std::string_view) { return false; }

std::uint32_t PosixPlatform::process_id() const { return static_cast<std::uint32_t>(::getpid()); }

std::string PosixPlatform::executable_path() const {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

void PosixPlatform::exit_process(int status) {
    run_before_exit();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// With VELMORA_DRIVE_ROOT set (tests, the demo), Windows paths over drive
// folders; otherwise the desktop's own paths.
std::unique_ptr<Platform> make_native_platform() {
    if (const char* root = std::getenv("VELMORA_DRIVE_ROOT")) return std::make_unique<PosixPlatform>(root);
    return std::make_unique<PosixPlatform>(PosixPlatform::with_host_paths());
}

}  // namespace velmora::platform
