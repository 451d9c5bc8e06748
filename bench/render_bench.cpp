// Drawing a big library: 2,000 mod records with long Turkish titles and
// descriptions, in the main window at its usual size. Prints the longest
// pause of the event loop while the cards are drawn (every Tcl_DoOneEvent
// call is timed), the total time until the last card exists, and the pause
// of scrolling to the end.
// Needs an X display (run under xvfb-run when there is none).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/closed_backend.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"
#include "support/tk_fixture.hpp"
#include "support/launcher_access.hpp"
#include "ui/main_window.hpp"

using namespace velmora;
using namespace velmora::testing;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string long_text(std::size_t length, std::size_t seed) {
    static const char* const words[] = {"Kestrava", "Şehir",   "Merkezi", "Genişletilmiş", "Gece",
                                        "Trafiği",  "Özel",    "Ücretsiz", "Güncellemeler", "İçeren"};
    std::string text;
    for (std::size_t i = seed; text.size() < length; ++i) text += std::string(text.empty() ? "" : " ") + words[i % 10];
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "render_bench needs an X display (try: xvfb-run -a render_bench)\n");
        return 1;
    }
    // The number of records may be given (default 2,000).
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

    nlohmann::json library = nlohmann::json::array();
    for (std::size_t i = 0; i < kRecords; ++i)
        library.push_back({{"title", long_text(120, i)}, {"description", long_text(300, i + 3)}, {"version", "v1.0.0"}});

    const auto start = Clock::now();
    window.library().set_user_library(library);
    window.library().render_library_items();
    double longest = ms_since(start);  // the render call itself runs on the event loop too
    const double first_call = longest;
    std::size_t longest_at = window.content().count(), over_50 = 0, over_100 = 0;
    std::size_t events = 0;
    // One step of the event loop, timed; true when it had something to do.
    auto step = [&] {
        const auto one = Clock::now();
        const bool busy = Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0;
        const double pause = ms_since(one);
        if (pause > longest) {
            longest = pause;
            longest_at = window.content().count();
        }
        over_50 += pause > 50;
        over_100 += pause > 100;
        events += busy;
        return busy;
    };
    while (window.content().count() < kRecords + 1 && ms_since(start) < 300000) step();
    // Whatever is still pending after the last card (layout, drawing).
    for (int idle = 0; idle < 50;) idle = step() ? 0 : idle + 1;
    const double total = ms_since(start);

    const auto scroll = Clock::now();
    window.content().scroll_to(1.0);
    interp("update");
    const double scroll_ms = ms_since(scroll);

    std::printf("rendering %zu records: longest event-loop pause %.1f ms (the render call %.1f ms), "
                "%zu events, all cards after %.0f ms\n",
                kRecords, longest, first_call, events, total);
    std::printf("the longest pause came with %zu parts drawn; pauses over 50 ms: %zu, over 100 ms: %zu\n",
                longest_at, over_50, over_100);
    std::printf("scrolling to the last card: %.1f ms\n", scroll_ms);
    std::fflush(stdout);
    std::_Exit(0);
}
