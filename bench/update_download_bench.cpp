// Download and verification of a large update from the loopback demo
// backend, timed against `curl -o FILE` followed by `sha256sum FILE` on the
// same body, with the downloading process's peak resident memory.
//
// Each download runs in a fresh child process (this program started again
// with --child), so its peak resident set is the downloader's own and not
// the served body's, which lives in the parent.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "demo_server.hpp"
#include "launcher/auto_updater.hpp"
#include "net/http_client.hpp"
#include "platform/posix/posix_platform.hpp"
#include "platform/sha256.hpp"

extern char** environ;

namespace {

using velmora::launcher::AutoUpdater;
using Clock = std::chrono::steady_clock;
constexpr std::size_t MiB = 1048576;

struct ChildRun {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
    std::string output;
};

// Runs a program, collecting its standard output, wall time and peak RSS.
ChildRun run(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> argv;
    std::vector<std::string> storage = args;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildRun result;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::cerr << "cannot start " << args[0] << "\n";
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peak_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::shared_ptr<const std::string> make_body(std::size_t size) {
    std::string body(size, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(body.data() + i, &word, 8);
    }
    body[0] = 'M';
    body[1] = 'Z';
    return std::make_shared<const std::string>(std::move(body));
}

// Child mode: one verified download into the temporary folder, then the
// file is removed. Prints the seconds the download took.
int child(const std::string& url, const std::string& digest) {
    velmora::net::global_init();
    velmora::platform::PosixPlatform platform;
    velmora::launcher::BackendConfig config;
    const AutoUpdater updater(platform, config, "v1.1.0");
    std::uint64_t reports = 0;
    const auto start = Clock::now();
    try {
        const std::string path = updater.download_update(
            url, digest, [&](std::uint64_t, std::uint64_t, double, std::int64_t) { ++reports; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        platform.remove_file(path);
        std::printf("%.3f %llu\n", seconds, static_cast<unsigned long long>(reports));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download failed: %s\n", e.what());
        return 1;
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    velmora::demo::DemoServer server(velmora::demo::DemoOptions{});
    server.start();
    const std::string url = server.base_url() + "/Velmora_Launcher.exe";
    const std::string self = "/proc/self/exe";
    char self_path[4096];
    const ssize_t n = ::readlink(self.c_str(), self_path, sizeof self_path - 1);
    if (n <= 0) return 2;
    const std::string program(self_path, static_cast<std::size_t>(n));
    const char* tmp = std::getenv("TMPDIR");
    const std::string curl_file = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora_bench_curl_" +
                                  std::to_string(::getpid()) + ".exe";

    std::printf("update download and verification, loopback demo backend, %d round(s), median\n", rounds);
    for (const std::size_t size : {64 * MiB, 512 * MiB}) {
        const auto body = make_body(size);
        velmora::platform::Sha256 sha;
        sha.update(*body);
        const std::string digest = sha.hex_digest();
        server.set_executable_body(body);

        std::vector<double> launcher_times, launcher_inner, curl_times;
        long launcher_peak = 0, curl_peak = 0, sum_peak = 0;
        std::string reports;
        for (int round = 0; round < rounds; ++round) {
            const ChildRun launcher = run({program, "--child", url, digest});
            if (launcher.status != 0) {
                std::fprintf(stderr, "launcher download failed\n");
                return 1;
            }
            launcher_times.push_back(launcher.seconds);
            launcher_inner.push_back(std::atof(launcher.output.c_str()));
            reports = launcher.output.substr(launcher.output.find(' ') + 1);
            launcher_peak = std::max(launcher_peak, launcher.peak_kib);

            const ChildRun curl = run({"curl", "-s", "-S", "-f", "-o", curl_file, url});
            const ChildRun sum = run({"sha256sum", curl_file});
            std::remove(curl_file.c_str());
            if (curl.status != 0 || sum.output.substr(0, 64) != digest) {
                std::fprintf(stderr, "curl + sha256sum failed\n");
                return 1;
            }
            curl_times.push_back(curl.seconds + sum.seconds);
            curl_peak = std::max(curl_peak, curl.peak_kib);
            sum_peak = std::max(sum_peak, sum.peak_kib);
        }
        const double launcher_s = median(launcher_times);
        const double curl_s = median(curl_times);
        std::printf("\nbody %zu MiB\n", size / MiB);
        std::printf("  launcher download_update (process wall) : %7.3f s  (%.0f MiB/s; inside: %.3f s; reports: %s",
                    launcher_s, static_cast<double>(size / MiB) / launcher_s, median(launcher_inner),
                    reports.c_str());
        std::printf("  curl -o FILE, then sha256sum FILE       : %7.3f s  (%.0f MiB/s)\n", curl_s,
                    static_cast<double>(size / MiB) / curl_s);
        std::printf("  ratio launcher / curl+sha256sum         : %7.2f\n", launcher_s / curl_s);
        std::printf("  peak RSS launcher process               : %7.1f MiB\n", static_cast<double>(launcher_peak) / 1024);
        std::printf("  peak RSS curl / sha256sum               : %7.1f / %.1f MiB\n",
                    static_cast<double>(curl_peak) / 1024, static_cast<double>(sum_peak) / 1024);
        std::fflush(stdout);
    }
    return 0;
}
