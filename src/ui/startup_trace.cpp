#include "ui/startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <memory>

#include "ui/main_window.hpp"
#include "ui/tk/interp.hpp"

namespace velmora::ui {

void StartupTrace::mark(const char* phase) const {
    if (!enabled_) return;
    const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "startup-phase %s %lld\n", phase,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count()));
    std::fflush(stderr);
}

void StartupTrace::mark_first_map(tk::Interp& interp) const {
    if (!enabled_) return;
    // A <Map> binding on "." also fires for its descendants: only the
    // window's own first map counts.
    auto done = std::make_shared<bool>(false);
    tk::Obj on_map = interp.command([this, done](const tk::CommandArgs& args) {
        if (*done || args.empty() || args[0].str() != ".") return;
        *done = true;
        mark("mapped");
    });
    // "+": beside any binding of its own. Built by appending: GCC 12 at -O3
    // warns falsely (-Wrestrict) on "+" + std::string.
    interp("bind", ".", "<Map>", tk::Obj(std::string("+").append(on_map.str()).append(" %W")));
}

void StartupTrace::mark_first_library_render(tk::Interp& interp, const VelmoraLauncher& launcher) const {
    if (!enabled_) return;
    const auto shown = launcher.views_container.children();
    if (shown.empty()) return;
    // The render clears the content area first, so the loading line is gone
    // once the fetched library is drawn; polled every few milliseconds.
    const std::string loading_line = shown.front();
    auto poll = std::make_shared<tk::Obj>();
    *poll = interp.command([this, &interp, loading_line, poll](const tk::CommandArgs&) {
        if (interp("winfo", "exists", loading_line).str() == "1") {
            interp("after", 2, *poll);
            return;
        }
        mark("library");
    });
    interp("after", 2, *poll);
}

}  // namespace velmora::ui
