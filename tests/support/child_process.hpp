// Runs a program of ours as a child process with extra environment, its
// output captured, for tests that need the whole program.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velmora::testing {

class ChildProcess {
public:
    // `environment`: variables to set; a nullopt value removes the variable.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::optional<std::string>>& environment);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status, or nullopt when it did not end in time (or died by a signal: -signal).
    std::optional<int> wait(std::chrono::milliseconds limit);
    std::string stdout_text() const;
    std::string stderr_text() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string out_path_, err_path_;
    bool reaped_ = false;
};

// A loopback port that accepts connections and never answers.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace velmora::testing
