// A full game detection on a machine where nothing is installed: how many
// file-system and registry probes it makes, and how long it takes, on the
// in-memory platform and on the Linux platform over real (empty) drive
// folders.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher/game_detector.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    std::printf("Full detection, nothing installed:\n");
    print_probe_counts("no drive at all", {});
    print_probe_counts("drives C: and D:", {"C:\\", "D:\\"});
    std::printf("\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
