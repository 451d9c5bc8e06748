// Download and verification of a large update from the loopback demo
// backend, timed against `curl -o FILE` alone (the wire speed) and against
// `curl -o FILE` followed by `sha256sum FILE` on the same body, with the
// downloading process's peak resident memory.
//
// Each download runs in a fresh child process (this program started again
// with --child), so its peak resident set is the downloader's own and not
// the served body's, which lives in the parent.

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "demo_server.hpp"
#include "support/child_run.hpp"
#include "launcher/update/auto_updater.hpp"
#include "net/http_client.hpp"
#include "platform/posix/posix_platform.hpp"
#include "platform/sha256.hpp"

namespace {

using velmora::bench::ChildRun;
using velmora::bench::run_child;
using velmora::launcher::AutoUpdater;
using Clock = std::chrono::steady_clock;
constexpr std::size_t MiB = 1048576;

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

// Peak resident set of this process, from /proc/self/status (KiB).
long own_peak_kib() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// Child mode: one verified download into the temporary folder. Prints the
// seconds the download took, the number of progress reports, the process's
// peak resident set in KiB and the file's path; the parent removes the file
// after timing, as it does curl's.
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
        std::printf("%.3f %llu %ld %s\n", seconds, static_cast<unsigned long long>(reports), own_peak_kib(),
                    path.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download failed: %s\n", e.what());
        return 1;
    }
}

// Server mode (a process of its own, so that the served body does not count
// in the peak resident set the downloaders inherit at start): serves a body
// of `mib` MiB, prints "PORT DIGEST", and runs until its input closes.
int serve(std::size_t mib) {
    const auto body = make_body(mib * MiB);
    velmora::platform::Sha256 sha;
    sha.update(*body);
    velmora::demo::DemoServer server(velmora::demo::DemoOptions{});
    server.set_executable_body(body);
    const int port = server.start();
    std::printf("%d %s\n", port, sha.hex_digest().c_str());
    std::fflush(stdout);
    char ignored[64];
    while (::read(0, ignored, sizeof ignored) > 0) {
    }
    return 0;
}

struct Server {
    pid_t pid = 0;
    int to_server = -1;
    std::string url;
    std::string digest;
};

Server start_server(const std::string& program, std::size_t mib) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    Server server;
    server.pid = ::fork();
    if (server.pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        const std::string size = std::to_string(mib);
        ::execl(program.c_str(), program.c_str(), "--serve", size.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    server.to_server = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto blank = line.find(' ');
    if (blank == std::string::npos) std::abort();
    server.url = "http://127.0.0.1:" + line.substr(0, blank) + "/Velmora_Launcher.exe";
    server.digest = line.substr(blank + 1);
    return server;
}

void stop_server(Server& server) {
    ::close(server.to_server);
    ::waitpid(server.pid, nullptr, 0);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--serve") return serve(std::strtoul(argv[2], nullptr, 10));
    if (argc > 1 && argv[1][0] == '-') {
        std::fprintf(stderr, "usage: update_download_bench [ROUNDS]   (default 11)\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;

    char self_path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self_path, sizeof self_path - 1);
    if (n <= 0) return 2;
    const std::string program(self_path, static_cast<std::size_t>(n));
    const char* tmp = std::getenv("TMPDIR");
    const std::string curl_file = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora_bench_curl_" +
                                  std::to_string(::getpid()) + ".exe";

    std::printf("update download and verification from the loopback demo backend (median of %d)\n", rounds);
    for (const std::size_t mib : {std::size_t{64}, std::size_t{512}}) {
        Server server = start_server(program, mib);
        // One untimed transfer first: the first from a fresh server was the
        // slowest of its run (1.37 s at 512 MiB against 0.56-0.79 s), and it
        // fell to whichever program went first.
        if (run_child({"curl", "-s", "-S", "-f", "-o", "/dev/null", server.url}).status != 0) {
            std::fprintf(stderr, "warm-up download failed\n");
            return 1;
        }

        std::vector<double> launcher_times, launcher_inner, curl_times, curl_alone_times, sum_times;
        std::vector<double> launcher_cpu, curl_cpu;
        long launcher_peak = 0, curl_peak = 0, sum_peak = 0;
        unsigned long long reports = 0;
        for (int round = 0; round < rounds; ++round) {
            // The two take turns at going first, so that neither always
            // follows the other's file removal and checksum.
            auto time_launcher = [&]() -> bool {
                const ChildRun launcher = run_child({program, "--child", server.url, server.digest});
                double inner = 0;
                long peak = 0;
                char downloaded[4096] = {};
                if (launcher.status != 0 || std::sscanf(launcher.output.c_str(), "%lf %llu %ld %4095s", &inner, &reports,
                                                        &peak, downloaded) != 4) {
                    std::fprintf(stderr, "launcher download failed\n");
                    return false;
                }
                // The launcher names its file the Windows way ("/tmp\\name.exe"),
                // which the posix platform maps to "/tmp/name.exe".
                std::replace(std::begin(downloaded), std::end(downloaded), '\\', '/');
                if (std::remove(downloaded) != 0) {
                    std::fprintf(stderr, "cannot remove the downloaded %s\n", downloaded);
                    return false;
                }
                launcher_times.push_back(launcher.seconds);
                launcher_cpu.push_back(launcher.cpu_seconds);
                launcher_inner.push_back(inner);
                launcher_peak = std::max(launcher_peak, peak);
                return true;
            };
            auto time_curl = [&]() -> bool {
                const ChildRun curl = run_child({"curl", "-s", "-S", "-f", "-o", curl_file, server.url});
                const ChildRun sum = run_child({"sha256sum", curl_file});
                std::remove(curl_file.c_str());
                if (curl.status != 0 || sum.output.substr(0, 64) != server.digest) {
                    std::fprintf(stderr, "curl + sha256sum failed\n");
                    return false;
                }
                curl_times.push_back(curl.seconds + sum.seconds);
                curl_alone_times.push_back(curl.seconds);
                curl_cpu.push_back(curl.cpu_seconds);
                sum_times.push_back(sum.seconds);
                curl_peak = std::max(curl_peak, curl.peak_kib);
                sum_peak = std::max(sum_peak, sum.peak_kib);
                return true;
            };
            const bool ok = round % 2 == 0 ? time_launcher() && time_curl() : time_curl() && time_launcher();
            if (!ok) return 1;
        }
        stop_server(server);

        const double launcher_s = median(launcher_times);
        const double curl_s = median(curl_times);
        const double curl_alone_s = median(curl_alone_times);
        const double size = static_cast<double>(mib);
        std::printf("\nbody %zu MiB\n", mib);
        std::printf("  launcher download_update, whole process : %7.3f s  %5.0f MiB/s  (in the call %.3f s, %llu reports)\n",
                    launcher_s, size / launcher_s, median(launcher_inner), reports);
        std::printf("  curl -o FILE, then sha256sum FILE       : %7.3f s  %5.0f MiB/s  (sha256sum %.3f s)\n", curl_s,
                    size / curl_s, median(sum_times));
        std::printf("  curl -o FILE alone                      : %7.3f s  %5.0f MiB/s\n", curl_alone_s,
                    size / curl_alone_s);
        std::printf("  time ratio launcher / (curl + sha256sum): %7.2f\n", launcher_s / curl_s);
        std::printf("  time ratio launcher / curl -o alone: %.2f\n", launcher_s / curl_alone_s);
        std::printf("  CPU seconds (user + system) launcher / curl -o alone: %.3f / %.3f\n", median(launcher_cpu),
                    median(curl_cpu));
        std::printf("  peak RSS of the launcher process (VmHWM): %7.1f MiB\n", static_cast<double>(launcher_peak) / 1024);
        std::printf("  peak RSS curl / sha256sum (ru_maxrss)   : %7.1f / %.1f MiB  (upper bounds: they count the\n"
                    "                                            spawning process's %.1f MiB)\n",
                    static_cast<double>(curl_peak) / 1024, static_cast<double>(sum_peak) / 1024,
                    static_cast<double>(own_peak_kib()) / 1024);
        std::fflush(stdout);
    }
    return 0;
}
