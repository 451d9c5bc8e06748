/*
 * Starts a program with posix_spawn under a merged environment, sends its output to files in /tmp,
 * polls for its end and reads the files back on request. The constructor names the files and the
 * destructor removes them, so the text must be fetched while the object lives. A second class
 * holds a listening loopback socket that this code neither accepts from nor answers on.
 */
#include "child_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmora::testing {
namespace {
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::optional<std::string>>& environment) {
    // The process id keeps test programs running side by side apart, the counter the children of
    // one program: /tmp/velmora-child-4242-1.out, then /tmp/velmora-child-4242-2.out.
    static int counter = 0;
    const std::string base = "/tmp/velmora-child-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    out_path_ = base + ".out";
    err_path_ = base + ".err";

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
        auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    // Both string lists must be complete before the pointers below are taken: a vector that grows
    // moves its strings and would leave the pointers dangling.
    std::vector<std::string> env_storage, arg_storage{program};
    for (const auto& [name, value] : env) env_storage.push_back(name + "=" + value);
    arg_storage.insert(arg_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> envp, argv;
    for (auto& s : env_storage) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : arg_storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files, unlike pipes, cannot fill up and block a child whose output nobody reads while it
    // runs.
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(out_path_.c_str());
    ::unlink(err_path_.c_str());
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // Exit statuses run from 0 to 255, so a negative result can only be a signal: SIGKILL
            // gives -9.
            return -WTERMSIG(status);
        }
        // Tested after the poll, so even a limit of zero looks at the child once.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ChildProcess::stdout_text() const { return read_all(out_path_); }
std::string ChildProcess::stderr_text() const { return read_all(err_path_); }

SilentServer::SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    // The kernel completes connections into the backlog by itself, so a client connects and then
    // waits for an answer.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora::testing
