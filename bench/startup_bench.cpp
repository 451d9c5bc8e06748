// Start-up time and memory of the launcher, printed as figures.
//  - process start to the mapped main window, against a bare Python 3
//    Tkinter window started alternately in the same run (medians and their
//    ratio), with the launcher's own phases: process start to main, toolkit
//    and font set-up, Tk_Init, window mapped, window built, first library
//    render (the launcher's VELMORA_STARTUP_TRACE marks);
//  - resident memory of the idle launcher with its library view drawn;
//  - resident memory after 10 and after 1,000 view switches.
// Needs an X display (run under xvfb-run when there is none).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/demo_fixture.hpp"
#include "support/closed_backend.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"
#include "support/tk_fixture.hpp"
#include "support/x11_windows.hpp"
#include "support/launcher_access.hpp"
#include "ui/app/main_window.hpp"
#include "ui/app/startup_trace.hpp"

using namespace velmora;
using namespace velmora::testing;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kLauncherTitle = "Velmora • Kestrava Harita Modu Başlatıcı";
const char* const kBareTkinter =
    "import tkinter; r = tkinter.Tk(); r.title('bench-tkinter'); r.geometry('1060x680'); r.mainloop()";
// The launcher's marks, in the order they are printed.
const char* const kPhases[] = {"main", "toolkit", "tk-init", "mapped", "built", "library"};
const char* const kPhaseNames[] = {"process start to main", "toolkit and font set-up", "Tk_Init", "window mapped",
                                   "window built", "first library render"};

long rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Milliseconds the process has run on a CPU so far (its threads together),
// from the scheduler's own count: on a loaded machine this is steadier than
// the wall-clock time, which includes waiting for a free core.
double cpu_ms(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    schedstat >> ns;
    return ns / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The phase marks a child printed so far, in milliseconds after `start`.
std::map<std::string, double> phase_marks(const std::string& trace, Clock::time_point start) {
    const long long start_us =
        std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count();
    std::map<std::string, double> marks;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string tag, phase;
        long long us = 0;
        if (words >> tag >> phase >> us && tag == "startup-phase") marks[phase] = (us - start_us) / 1000.0;
    }
    return marks;
}

struct Run {
    double to_window_ms = 0;
    double cpu_to_window_ms = 0;
    std::map<std::string, double> phases;
    long idle_rss_kib = -1;
};

// Spawns the program and times it to its window being viewable. For the
// launcher, also waits for its first library render and reads its marks
// and its idle memory.
Run run_once(const std::string& program, const std::vector<std::string>& args, const std::string& title,
             const std::map<std::string, std::optional<std::string>>& env, bool launcher) {
    Run run;
    const auto start = Clock::now();
    ChildProcess child(program, args, env);
    if (!wait_for_window(title, std::chrono::seconds(30))) {
        std::fprintf(stderr, "window '%s' never appeared: %s\n", title.c_str(), child.stderr_text().c_str());
        std::exit(1);
    }
    run.to_window_ms = ms_since(start);
    run.cpu_to_window_ms = cpu_ms(child.pid());
    if (launcher) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!phase_marks(child.stderr_text(), start).count("library") && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        run.phases = phase_marks(child.stderr_text(), start);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // idle
        run.idle_rss_kib = rss_kib(child.pid());
    }
    close_window(title);
    child.wait(std::chrono::seconds(5));
    return run;
}

}  // namespace

// argv[1], when given: another launcher executable to time in place of the
// one built beside this benchmark (an older build, for before/after figures).
int main(int argc, char** argv) {
    const std::string launcher_exe = argc > 1 ? argv[1] : VELMORA_LAUNCHER_EXE;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench needs an X display (try: xvfb-run -a %s)\n", "startup_bench");
        return 1;
    }
    const DisplayConnection held;  // no server reset between the starts
    if (!held.open()) {
        std::fprintf(stderr, "startup_bench cannot open the X display %s\n", std::getenv("DISPLAY"));
        return 1;
    }
    constexpr int kRuns = 11;
    // The launcher's web API and REST database: the demo backend, so that the
    // first library render happens and can be timed.
    DemoBackend demo;
    const auto home = std::filesystem::temp_directory_path() / "velmora-bench-home";
    std::filesystem::create_directories(home);
    const std::map<std::string, std::optional<std::string>> env = {
        {launcher::API_URL_VARIABLE, demo.base_url()},
        {launcher::REST_KEY_VARIABLE, TEST_REST_KEY},
        {ui::STARTUP_TRACE_VARIABLE, "1"},
        {"HOME", home.string()},
        {"APPDATA", std::nullopt}};

    std::vector<double> ours, python, ours_cpu, python_cpu;
    std::map<std::string, std::vector<double>> phases;
    std::vector<double> idle_rss;
    for (int i = 0; i < kRuns; ++i) {
        const Run launcher_run = run_once(launcher_exe, {}, kLauncherTitle, env, true);
        ours.push_back(launcher_run.to_window_ms);
        ours_cpu.push_back(launcher_run.cpu_to_window_ms);
        for (const auto& [phase, ms] : launcher_run.phases) phases[phase].push_back(ms);
        idle_rss.push_back(static_cast<double>(launcher_run.idle_rss_kib));
        const Run python_run = run_once("/usr/bin/python3", {"-c", kBareTkinter}, "bench-tkinter", {}, false);
        python.push_back(python_run.to_window_ms);
        python_cpu.push_back(python_run.cpu_to_window_ms);
    }
    const double ours_ms = median(ours), python_ms = median(python);
    std::printf("start to mapped window, median of %d: launcher %.1f ms, python3 tkinter %.1f ms, ratio %.2f\n", kRuns,
                ours_ms, python_ms, ours_ms / python_ms);
    std::printf("CPU time to mapped window, median: launcher %.1f ms, python3 tkinter %.1f ms, ratio %.2f\n",
                median(ours_cpu), median(python_cpu), median(ours_cpu) / median(python_cpu));
    std::printf("launcher phases, median ms after process start:\n");
    for (std::size_t i = 0; i < std::size(kPhases); ++i)
        std::printf("  %-26s %8.1f\n", kPhaseNames[i], median(phases[kPhases[i]]));
    std::printf("resident memory, idle launcher with its library view drawn (median): %.0f KiB (%.1f MiB)\n",
                median(idle_rss), median(idle_rss) / 1024);

    // View switches in this process, on the in-memory platform; every fetch
    // fails at once against a closed loopback port.
    auto* platform = new MemoryPlatform();
    auto* backend = new launcher::BackendConfig();
    point_at_closed_port(*backend);
    ScriptedDialogs dialogs;
    // Diagnostic lines of the failing fetches are dropped, so that the
    // figure is the launcher's memory, not a growing capture buffer.
    velmora::testing::DiscardingSink out;
    auto& interp = shared_interp();
    ui::VelmoraLauncher main_window(interp, ui::LauncherContext{*platform, *backend, dialogs, out, "C:\\cfg.json"});
    const LauncherTestAccess window(main_window);
    const char* tabs[] = {"library", "store", "news", "settings"};
    auto switch_views = [&](int count) {
        for (int i = 0; i < count; ++i) {
            interp(window.nav_buttons().at(tabs[i % 4]).path(), "invoke");
            pump_pending();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the fetch threads finish
        pump_pending();
    };
    switch_views(10);
    const long after_10 = rss_kib(::getpid());
    switch_views(1000);
    const long after_1000 = rss_kib(::getpid());
    std::printf("resident memory after 10 view switches: %ld KiB; after 1,000 more: %ld KiB (growth %ld KiB)\n",
                after_10, after_1000, after_1000 - after_10);
    std::printf("C++ commands alive after the switches: %zu\n", ui::tk::Interp::live_commands());
    std::fflush(stdout);
    std::_Exit(0);
}
