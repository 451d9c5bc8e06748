// Drawing a big library in the main window at its usual size: 2,000 mod
// records with long Turkish titles and descriptions, or as many as given;
// more than 10,000 are small records (a short title and description), as a
// big reply within the reader's limits has them. Prints how long the first cards take to show, the longest
// pause of the event loop while the library is shown (every Tcl_DoOneEvent
// call is timed), the pause of scrolling to the last card, the longest pause
// of leaving the view for the settings, and the resident memory after each.
// Needs an X display (run under xvfb-run when there is none).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/closed_backend.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"
#include "support/tk_fixture.hpp"
#include "support/launcher_access.hpp"
#include "ui/app/main_window.hpp"

using namespace velmora;
using namespace velmora::testing;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string long_text(std::size_t length, std::size_t seed) {
    static const char* const words[] = {"Kestrava", "Şehir", "Merkezi",  "Genişletilmiş", "Gece",
                                        "Trafiği",  "Özel",  "Ücretsiz", "Güncellemeler", "İçeren"};
    std::string text;
    for (std::size_t i = seed; text.size() < length; ++i) text += std::string(text.empty() ? "" : " ") + words[i % 10];
    return text;
}

// The process's resident memory in MiB, as the kernel counts it.
double resident_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return -1;
}

// Runs the event loop until it has been idle for a while, timing every
// step; returns the longest step.
double run_until_idle() {
    double longest = 0;
    for (int idle = 0; idle < 50;) {
        const auto one = Clock::now();
        const bool busy = Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0;
        longest = std::max(longest, ms_since(one));
        idle = busy ? 0 : idle + 1;
    }
    return longest;
}

bool shown(ui::tk::Interp& interp, const std::string& widget) {
    return !widget.empty() && interp("winfo", "ismapped", widget).str() == "1";
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "render_bench needs an X display (try: xvfb-run -a render_bench)\n");
        return 1;
    }
    const std::size_t kRecords = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    auto* platform = new MemoryPlatform();
    auto* backend = new launcher::BackendConfig();
    point_at_closed_port(*backend);
    ScriptedDialogs dialogs;
    velmora::testing::DiscardingSink out;
    auto& interp = shared_interp();
    ui::VelmoraLauncher main_window(interp, ui::LauncherContext{*platform, *backend, dialogs, out, "C:\\cfg.json"});
    const LauncherTestAccess window(main_window);
    // The start-up fetch fails at once against the closed port; wait for it.
    pump_until([&] { return window.content().count() > 0 && interp("winfo", "ismapped", ".").str() == "1"; });
    pump_until([] { return false; }, std::chrono::milliseconds(300));
    const double rss_before = resident_mib();

    const bool small = kRecords > 10000;
    const std::size_t title_length = small ? 24 : 120, description_length = small ? 48 : 300;
    nlohmann::json library = nlohmann::json::array();
    for (std::size_t i = 0; i < kRecords; ++i)
        library.push_back({{"title", long_text(title_length, i)},
                           {"description", long_text(description_length, i + 3)},
                           {"version", "v1.0.0"}});
    const double rss_records = resident_mib();

    // The first cards: from the render call until the first card is mapped.
    const auto start = Clock::now();
    window.library().set_user_library(std::move(library));
    window.library().render_library_items();
    const double render_call = ms_since(start);
    double longest = render_call;
    while (!shown(interp, window.content().part(1)) && ms_since(start) < 300000) {
        const auto one = Clock::now();
        Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
        longest = std::max(longest, ms_since(one));
    }
    const double first_cards = ms_since(start);
    longest = std::max(longest, run_until_idle());
    const std::size_t widgets_shown = window.content().parts().size();
    const double rss_shown = resident_mib();

    const auto scroll = Clock::now();
    window.content().scroll_to(1.0);
    interp("update");
    const double scroll_ms = ms_since(scroll);
    const bool last_shown = shown(interp, window.content().part(kRecords));
    run_until_idle();
    const double rss_scrolled = resident_mib();

    // Leaving: the settings button's press and every event after it.
    const auto leave = Clock::now();
    interp(window.nav_buttons().at("settings").path(), "invoke");
    const double leave_call = ms_since(leave);
    const double leave_longest = std::max(leave_call, run_until_idle());
    const double rss_left = resident_mib();

    std::printf(
        "%zu records (titles of %zu bytes, descriptions of %zu): first cards after %.1f ms (the render call %.1f ms), "
        "longest event-loop pause "
        "while shown %.1f ms, %zu parts with widgets\n",
        kRecords, title_length, description_length, first_cards, render_call, longest, widgets_shown);
    std::printf("scrolling to the last card: %.1f ms (last card %s)\n", scroll_ms, last_shown ? "shown" : "NOT shown");
    std::printf("leaving the view: longest event-loop pause %.1f ms (the button's press %.1f ms)\n", leave_longest,
                leave_call);
    std::printf(
        "resident memory: %.1f MiB before, %.1f MiB with the records, %.1f MiB shown, %.1f MiB at the "
        "last card, %.1f MiB after leaving\n",
        rss_before, rss_records, rss_shown, rss_scrolled, rss_left);
    std::printf("resident memory at the last card: %.1f MiB (the records themselves %.1f MiB, their cards %.1f MiB)\n",
                rss_scrolled, rss_records - rss_before, rss_scrolled - rss_records);
    std::fflush(stdout);
    std::_Exit(0);
}
