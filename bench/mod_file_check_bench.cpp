// The mod-file check on the real Linux platform: one large file, and many
// small files as a real mod folder holds them, timed against `sha256sum` on
// the same files, with the checking process's peak resident memory (the
// files are read in 64 KiB chunks, never whole); and the support report's
// inventory of the same folder, against the same sha256sum.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/game/mod_file_check.hpp"
#include "platform/posix/posix_platform.hpp"
#include "platform/sha256.hpp"
#include "support/mods_inventory.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes `count` files of `size` bytes, a block at a time (so that this
// process's peak memory stays the checker's), and returns their list.
nlohmann::json write_files(const fs::path& mods, std::size_t count, std::size_t size) {
    std::mt19937_64 random(42);
    nlohmann::json files = nlohmann::json::array();
    std::string block;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "Paket " + std::to_string(i / 50) + "/dosya_" + std::to_string(i) + ".pak";
        fs::create_directories((mods / name).parent_path());
        std::ofstream out(mods / name, std::ios::binary);
        velmora::platform::Sha256 digest;
        for (std::size_t written = 0; written < size; written += block.size()) {
            block.resize(std::min<std::size_t>(size - written, 1 << 20));
            for (char& c : block) c = static_cast<char>(random());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            digest.update(block);
        }
        files.push_back({{"path", name}, {"sha256", digest.hex_digest()}, {"size", size}});
    }
    return files;
}

void run(const char* what, const fs::path& mods, std::size_t count, std::size_t size) {
    fs::remove_all(mods);
    fs::create_directories(mods);
    const nlohmann::json mod = {{"files", write_files(mods, count, size)}};
    const velmora::platform::PosixPlatform os;
    const auto start = Clock::now();
    const auto result = velmora::launcher::check_mod_files(os, mods.string(), mod);
    const double ours = seconds_since(start);
    const std::string command = "cd '" + mods.string() + "' && find . -type f -print0 | xargs -0 sha256sum >/dev/null";
    const auto reference_start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sha256sum failed\n");
    const double reference = seconds_since(reference_start);
    const double mib = static_cast<double>(count * size) / 1048576.0;
    const bool verified = result.kind == velmora::launcher::ModCheckResult::Kind::verified;
    std::printf("%-18s %5zu files %7.1f MiB  check %6.3f s (%6.1f MiB/s)  sha256sum %6.3f s  %s\n", what, count, mib,
                ours, mib / ours, reference, verified ? "verified" : "NOT VERIFIED");
    // The support report's inventory hashes the same files (with the
    // listing and the owner look-up): its time against sha256sum's.
    const velmora::platform::PosixPlatform host = velmora::platform::PosixPlatform::with_host_paths();
    const auto inventory_start = Clock::now();
    const auto inventory = velmora::support::take_inventory(host, mods.string(), {});
    const double inventory_time = seconds_since(inventory_start);
    std::printf("%-18s support report inventory %6.3f s, %zu entries: %.2f x sha256sum\n", what, inventory_time,
                inventory ? inventory->entries.size() : 0, inventory_time / reference);
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("velmora-check-bench-" + std::to_string(::getpid()));
    run("one large file", root / "~mods", 1, std::size_t{512} << 20);
    run("many small files", root / "~mods", 2000, 64 * 1024);
    std::printf("peak resident memory of the checking process: %ld KiB\n", peak_rss_kib());
    fs::remove_all(root);
    return 0;
}
