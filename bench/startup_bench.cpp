// Start-up time and memory of the launcher, printed as figures.
//  - process start to the mapped main window, against a bare Python 3
//    Tkinter window on the same display (medians and their ratio);
//  - resident memory of the idle launcher;
//  - resident memory after 10 and after 1,000 view switches.
// Needs an X display (run under xvfb-run when there is none).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/memory_platform.hpp"
#include "support/tk_fixture.hpp"
#include "support/x11_windows.hpp"
#include "ui/main_window.hpp"

using namespace velmora;
using namespace velmora::testing;
using Clock = std::chrono::steady_clock;

namespace {

long rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds from spawning the program to its window being viewable.
double time_to_window(const std::string& program, const std::vector<std::string>& args, const std::string& title,
                      const std::map<std::string, std::optional<std::string>>& env, long* idle_rss = nullptr) {
    const auto start = Clock::now();
    ChildProcess child(program, args, env);
    if (!wait_for_window(title, std::chrono::seconds(30))) {
        std::fprintf(stderr, "window '%s' never appeared: %s\n", title.c_str(), child.stderr_text().c_str());
        std::exit(1);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (idle_rss) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        *idle_rss = rss_kib(child.pid());
    }
    close_window(title);
    child.wait(std::chrono::seconds(5));
    return ms;
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench needs an X display (try: xvfb-run -a %s)\n", "startup_bench");
        return 1;
    }
    constexpr int kRuns = 11;
    SilentServer server;
    const auto home = std::filesystem::temp_directory_path() / "velmora-bench-home";
    std::filesystem::create_directories(home);
    const std::map<std::string, std::optional<std::string>> env = {
        {"VELMORA_API_URL", "http://127.0.0.1:" + std::to_string(server.port())},
        {"HOME", home.string()},
        {"APPDATA", std::nullopt}};

    std::vector<double> ours, python;
    long idle_rss = 0;
    for (int i = 0; i < kRuns; ++i) {
        ours.push_back(time_to_window(VELMORA_LAUNCHER_EXE, {}, "Velmora • Kestrava Harita Modu Başlatıcı", env,
                                      i == 0 ? &idle_rss : nullptr));
        python.push_back(time_to_window(
            "/usr/bin/python3",
            {"-c", "import tkinter; r = tkinter.Tk(); r.title('bench-tkinter'); r.geometry('1060x680'); r.mainloop()"},
            "bench-tkinter", {}));
    }
    const double ours_ms = median(ours), python_ms = median(python);
    std::printf("start to mapped window, median of %d: launcher %.1f ms, python3 tkinter %.1f ms, ratio %.2f\n", kRuns,
                ours_ms, python_ms, ours_ms / python_ms);
    std::printf("resident memory, idle launcher: %ld KiB\n", idle_rss);

    // View switches in this process, on the in-memory platform; every fetch
    // fails at once against a closed loopback port.
    auto* platform = new MemoryPlatform();
    auto* backend = new launcher::BackendConfig();
    backend->api_base_url = backend->site_url = "http://127.0.0.1:9";
    backend->rest_url = "http://127.0.0.1:9/rest/v1";
    ScriptedDialogs dialogs;
    // Diagnostic lines of the failing fetches are dropped, so that the
    // figure is the launcher's memory, not a growing capture buffer.
    std::ostream out(nullptr);
    auto& interp = shared_interp();
    ui::VelmoraLauncher window(interp, ui::LauncherContext{*platform, *backend, dialogs, out, "C:\\cfg.json"});
    const char* tabs[] = {"library", "store", "news", "settings"};
    auto switch_views = [&](int count) {
        for (int i = 0; i < count; ++i) {
            interp(window.nav_buttons.at(tabs[i % 4]).path(), "invoke");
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
