#include "ui/app/startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "ui/app/main_window.hpp"
#include "ui/tk/timer.hpp"
#include "ui/tk/interp.hpp"

namespace velmora::ui {
namespace {

// Runs `then` once the widget `path` no longer exists, looking every few
// milliseconds.
void poll_until_gone(tk::Interp& interp, std::string path, std::function<void()> then) {
    after_ms(interp, 2, [&interp, path = std::move(path), then = std::move(then)]() mutable {
        if (interp("winfo", "exists", path).str() == "1")
            poll_until_gone(interp, std::move(path), std::move(then));
        else
            then();
    });
}

}  // namespace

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
    const auto shown = launcher.views_container_.children();
    if (shown.empty()) return;
    // The render clears the content area first, so the loading line is gone
    // once the fetched library is drawn; polled every few milliseconds.
    const std::string loading_line = shown.front();
    poll_until_gone(interp, loading_line, [this] { mark("library"); });
}

}  // namespace velmora::ui
