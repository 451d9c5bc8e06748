// A full game detection on a machine where nothing is installed: how many
// file-system and registry probes it makes, and how long it takes, on the
// in-memory platform and on the Linux platform over real (empty) drive
// folders; and the same for the search of the player's own Steam on a Linux
// desktop (host paths), without Steam and with Steam and a card library.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/game/game_detector.hpp"
#include "platform/posix/posix_platform.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace {

using velmora::testing::MemoryPlatform;

void add_drives(MemoryPlatform& os, std::initializer_list<const char*> drives) {
    for (const char* drive : drives) os.add_folder(drive);
}

void print_probe_counts(const char* label, std::initializer_list<const char*> drives) {
    MemoryPlatform os;
    add_drives(os, drives);
    velmora::testing::TextSink out;
    const auto found = velmora::launcher::detect_the_bus_directory(os, out);
    std::printf("%-28s result=%s existence probes=%zu registry probes=%zu diagnostic bytes=%zu\n", label,
                found ? found->c_str() : "none", os.existence_probes, os.registry_probes, out.str().size());
}

void BM_DetectMemory(benchmark::State& state, std::initializer_list<const char*> drives) {
    MemoryPlatform os;
    add_drives(os, drives);
    velmora::testing::TextSink out;
    for (auto _ : state) benchmark::DoNotOptimize(velmora::launcher::detect_the_bus_directory(os, out));
    state.counters["fs_probes"] =
        benchmark::Counter(static_cast<double>(os.existence_probes), benchmark::Counter::kAvgIterations);
    state.counters["registry_probes"] =
        benchmark::Counter(static_cast<double>(os.registry_probes), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_DetectMemory, no_drives, {});
BENCHMARK_CAPTURE(BM_DetectMemory, drives_C_D, {"C:\\", "D:\\"});

// Real stat() calls: drives C: and D: are empty folders under a drive root.
void BM_DetectPosix(benchmark::State& state) {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "C");
    std::filesystem::create_directories(root / "D");
    velmora::platform::PosixPlatform os(root.string());
    velmora::testing::TextSink out;
    for (auto _ : state) benchmark::DoNotOptimize(velmora::launcher::detect_the_bus_directory(os, out));
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_DetectPosix);

// --- a Linux desktop ---------------------------------------------------------

// The in-memory machine as a Linux desktop: a home folder, and optionally
// the native Steam with the game on a card library.
void make_linux_desktop(MemoryPlatform& os, bool with_steam) {
    os.style = velmora::core::PathStyle::posix;
    os.home = "/home/deck";
    if (with_steam) {
        os.add_file("/home/deck/.local/share/Steam/steamapps/libraryfolders.vdf",
                    "\"libraryfolders\" { \"0\" { \"path\" \"/home/deck/.local/share/Steam\" }"
                    " \"1\" { \"path\" \"/run/media/deck/Oyun Kartı\" } }");
        os.add_folder("/run/media/deck/Oyun Kartı/steamapps/common/The Bus");
        os.add_file("/run/media/deck/Oyun Kartı/steamapps/appmanifest_491560.acf",
                    "\"AppState\" { \"installdir\" \"The Bus\" }");
    }
}

void print_linux_probe_counts(const char* label, bool with_steam) {
    MemoryPlatform os;
    make_linux_desktop(os, with_steam);
    velmora::testing::TextSink out;
    const auto found = velmora::launcher::detect_the_bus_directory(os, out);
    std::printf("%-28s result=%s file-system probes=%zu registry probes=%zu diagnostic bytes=%zu\n", label,
                found ? found->c_str() : "none", os.existence_probes, os.registry_probes, out.str().size());
}

void BM_DetectLinuxMemory(benchmark::State& state, bool with_steam) {
    MemoryPlatform os;
    make_linux_desktop(os, with_steam);
    velmora::testing::TextSink out;
    for (auto _ : state) benchmark::DoNotOptimize(velmora::launcher::detect_the_bus_directory(os, out));
    state.counters["fs_probes"] =
        benchmark::Counter(static_cast<double>(os.existence_probes), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_DetectLinuxMemory, no_steam, false);
BENCHMARK_CAPTURE(BM_DetectLinuxMemory, steam_and_card, true);

// Real system calls: HOME is an empty temporary folder (no Steam), or one
// with the native Steam and the game on a card library.
void BM_DetectLinuxHost(benchmark::State& state, bool with_steam) {
    char pattern[] = "/tmp/velmora-bench-home-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::filesystem::path home = pattern;
    if (with_steam) {
        const std::filesystem::path steam = home / ".local/share/Steam/steamapps";
        const std::filesystem::path card = home / "run/media/deck/Oyun Kartı/steamapps";
        std::filesystem::create_directories(steam);
        std::filesystem::create_directories(card / "common" / "The Bus");
        std::ofstream(steam / "libraryfolders.vdf") << "\"libraryfolders\" { \"1\" { \"path\" \""
                                                    << card.parent_path().string() << "\" } }";
        std::ofstream(card / "appmanifest_491560.acf") << "\"AppState\" { \"installdir\" \"The Bus\" }";
    }
    const char* old_home = std::getenv("HOME");
    const std::string saved = old_home ? old_home : "";
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string saved_data = old_data ? old_data : "";
    ::setenv("HOME", pattern, 1);
    ::unsetenv("XDG_DATA_HOME");
    velmora::platform::PosixPlatform os = velmora::platform::PosixPlatform::with_host_paths();
    velmora::testing::TextSink out;
    for (auto _ : state) benchmark::DoNotOptimize(velmora::launcher::detect_the_bus_directory(os, out));
    if (old_home) ::setenv("HOME", saved.c_str(), 1);
    if (old_data) ::setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
    std::filesystem::remove_all(home);
}
BENCHMARK_CAPTURE(BM_DetectLinuxHost, no_steam, false);
BENCHMARK_CAPTURE(BM_DetectLinuxHost, steam_and_card, true);

}  // namespace

int main(int argc, char** argv) {
    std::printf("Full detection, nothing installed:\n");
    print_probe_counts("no drive at all", {});
    print_probe_counts("drives C: and D:", {"C:\\", "D:\\"});
    std::printf("\nLinux desktop (the player's own Steam):\n");
    print_linux_probe_counts("no Steam installed", false);
    print_linux_probe_counts("Steam, game on a card", true);
    std::printf("\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
