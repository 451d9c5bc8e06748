// A mod's install from the loopback demo backend onto a real file system:
// the installer (fetch, verify, stage, place, record) timed against
// `curl -o` of the same files, with the installing process's peak resident
// memory; then an install whose connection the server cuts at half the
// mod, pressed again, with the bytes that went on the wire for both tries.
//
// Usage: mod_install_bench [MIB [FILES]]   (default 512 MiB in 20 files)
//
// The server runs in a process of its own (this program started again with
// --serve) and so does each install (--child), so that the installer's peak
// resident set is its own and not that of the served bodies.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "demo_server.hpp"
#include "support/child_run.hpp"
#include "mods/install_job.hpp"
#include "net/http_client.hpp"
#include "platform/posix/posix_platform.hpp"
#include "platform/sha256.hpp"

namespace {

using velmora::bench::ChildRun;
using velmora::bench::run_child;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
constexpr std::size_t MiB = 1048576;

std::string body_of(std::size_t size, std::uint64_t seed) {
    std::string body(size, '\0');
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(body.data() + i, &word, 8);
    }
    return body;
}

// Server mode: serves `count` files of `mib` MiB in all at /bench/{n}.pak,
// prints the mod's library record on one line, then answers commands on
// its input: "cut" makes the file holding the middle of the mod close its
// connection at the middle, "clear" ends the faults, "sent" prints the
// bytes on the wire so far; it ends when its input closes.
int serve(std::size_t mib, std::size_t count) {
    velmora::demo::DemoServer server(velmora::demo::DemoOptions{});
    const int port = server.start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::size_t size = mib * MiB / count;
    json files = json::array();
    for (std::size_t n = 0; n < count; ++n) {
        auto body = std::make_shared<const std::string>(body_of(size, n + 1));
        velmora::platform::Sha256 sha;
        sha.update(*body);
        const std::string route = "/bench/" + std::to_string(n) + ".pak";
        server.set_file(route, body);
        files.push_back({{"path", "BenchMod/Dosya " + std::to_string(n) + ".pak"},
                         {"sha256", sha.hex_digest()},
                         {"size", size},
                         {"url", route}});
    }
    const json mod = {{"id", "bench-mod"}, {"title", "Ölçüm Modu"}, {"version", "v1.0.0"}, {"files", files}};
    std::printf("%s %s\n", base.c_str(), mod.dump().c_str());
    std::fflush(stdout);
    char line[64];
    FILE* in = fdopen(0, "r");
    while (std::fgets(line, sizeof line, in) != nullptr) {
        const std::string command(line);
        if (command == "cut\n") {
            velmora::demo::Fault fault;
            fault.kind = velmora::demo::Fault::Kind::close_mid_body;
            fault.cut_after = (count % 2 == 0) ? 0 : size / 2;  // the mod's middle
            server.set_fault("/bench/" + std::to_string(count / 2) + ".pak", fault);
        } else if (command == "clear\n") {
            server.clear_faults();
        } else if (command == "sent\n") {
            std::printf("%llu\n", static_cast<unsigned long long>(server.bytes_sent()));
            std::fflush(stdout);
        }
    }
    return 0;
}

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

// Child mode: one install of the mod into `root`/mods. Prints the status
// (done, failed, cancelled) and the peak resident set in KiB.
int child(const std::string& base, const std::string& mod_text, const std::string& root) {
    velmora::net::global_init();
    velmora::platform::PosixPlatform platform(root);
    velmora::mods::InstallSettings settings;
    settings.paths = {"C:\\mods", "C:\\installed_mods.json"};
    settings.api_base_url = base;
    velmora::mods::InstallRequest request;
    request.mod = json::parse(mod_text);
    const auto outcome = velmora::mods::run_install(platform, settings, request);
    const char* status = outcome.status == velmora::mods::InstallOutcome::Status::done     ? "done"
                         : outcome.status == velmora::mods::InstallOutcome::Status::failed ? "failed"
                                                                                           : "cancelled";
    std::printf("%s %ld\n", status, own_peak_kib());
    return 0;
}

struct Server {
    pid_t pid = 0;
    FILE* to = nullptr;
    FILE* from = nullptr;
    std::string base;
    std::string mod;
};

Server start_server(const std::string& program, std::size_t mib, std::size_t count) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    Server server;
    server.pid = ::fork();
    if (server.pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        const std::string size = std::to_string(mib), files = std::to_string(count);
        ::execl(program.c_str(), program.c_str(), "--serve", size.c_str(), files.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    server.to = fdopen(in[1], "w");
    server.from = fdopen(out[0], "r");
    std::string line;
    for (int c; (c = std::fgetc(server.from)) != EOF && c != '\n';) line += static_cast<char>(c);
    const auto blank = line.find(' ');
    if (blank == std::string::npos) std::abort();
    server.base = line.substr(0, blank);
    server.mod = line.substr(blank + 1);
    return server;
}

std::uint64_t bytes_sent(Server& server) {
    std::fputs("sent\n", server.to);
    std::fflush(server.to);
    unsigned long long sent = 0;
    if (std::fscanf(server.from, "%llu", &sent) != 1) std::abort();
    return sent;
}

void command(Server& server, const char* text) {
    std::fputs(text, server.to);
    std::fflush(server.to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") return child(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::string(argv[1]) == "--serve")
        return serve(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
    if (argc > 1 && argv[1][0] == '-') {
        std::fprintf(stderr, "usage: mod_install_bench [MIB [FILES]]   (default 512 MiB in 20 files)\n");
        return 2;
    }
    const std::size_t mib = argc > 1 ? std::max(1ul, std::strtoul(argv[1], nullptr, 10)) : 512;
    const std::size_t count = argc > 2 ? std::max(1ul, std::strtoul(argv[2], nullptr, 10)) : 20;

    char self_path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self_path, sizeof self_path - 1);
    if (n <= 0) return 2;
    const std::string program(self_path, static_cast<std::size_t>(n));
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path root =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("velmora_mod_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "C" / "mods");
    Server server = start_server(program, mib, count);
    const json mod = json::parse(server.mod);
    const std::uint64_t total = mib * MiB / count * count;

    // curl -o of every file, one process per file, as a player would.
    std::filesystem::create_directories(root / "curl");
    double curl_seconds = 0;
    long curl_peak = 0;
    for (const json& file : mod.at("files")) {
        const ChildRun curl = run_child({"curl", "-s", "-S", "-f", "-o", (root / "curl" / "f").string(),
                                   server.base + file.at("url").get<std::string>()});
        if (curl.status != 0) return 1;
        curl_seconds += curl.seconds;
        curl_peak = std::max(curl_peak, curl.peak_kib);
    }
    std::filesystem::remove_all(root / "curl");

    auto install = [&](const char* expected) {
        const ChildRun child_run = run_child({program, "--child", server.base, server.mod, root.string()});
        char status[32] = {};
        long peak = 0;
        if (child_run.status != 0 || std::sscanf(child_run.output.c_str(), "%31s %ld", status, &peak) != 2 ||
            std::string(status) != expected) {
            std::fprintf(stderr, "install: %s (expected %s)\n", child_run.output.c_str(), expected);
            std::exit(1);
        }
        return std::make_pair(child_run.seconds, peak);
    };
    const auto [seconds, peak] = install("done");
    std::printf("install of %zu MiB in %zu files from loopback\n", mib, count);
    std::printf("  launcher: %.2f s  %.0f MiB/s  peak %ld KiB\n", seconds, static_cast<double>(total) / MiB / seconds,
                peak);
    std::printf("  curl -o:  %.2f s  %.0f MiB/s  peak %ld KiB (largest single curl)\n", curl_seconds,
                static_cast<double>(total) / MiB / curl_seconds, curl_peak);
    std::printf("  launcher / curl: %.2f\n", seconds / curl_seconds);

    // Cut at half, then pressed again.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "C" / "mods");
    const std::uint64_t before = bytes_sent(server);
    command(server, "cut\n");
    install("failed");
    command(server, "clear\n");
    install("done");
    const std::uint64_t wire = bytes_sent(server) - before;
    std::printf("cut at half, then installed again: %.3f times the mod on the wire (%llu bytes for %llu)\n",
                static_cast<double>(wire) / static_cast<double>(total), static_cast<unsigned long long>(wire),
                static_cast<unsigned long long>(total));

    std::fclose(server.to);
    ::waitpid(server.pid, nullptr, 0);
    std::filesystem::remove_all(root);
    return 0;
}
