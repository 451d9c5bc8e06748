// One of the main window's four views. The window marks the view's sidebar
// entry, sets its title and clears the content area; then the view draws
// into that area (`open`). A view owns what it shows and fetches: its
// records, and the token whose rounds its background work belongs to. The
// window keeps every view for its own lifetime and tells the one it leaves
// (`leave`), which drops that view's work still running.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ui/background.hpp"
#include "ui/launcher_context.hpp"
#include "ui/views/view_area.hpp"

namespace velmora::ui {

// What the window lends its views; it outlives them.
struct ViewHost {
    const LauncherContext& context;
    LauncherState& state;
    ViewArea& area;
    const Background& background;
    std::string dialog_parent;          // the window message boxes belong to
    std::function<void()> save_config;  // writes state.config to the settings file
};

class View {
public:
    explicit View(ViewHost host) : host_(std::move(host)) {}
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Draws into the cleared content area, or shows a loading line and
    // starts the fetch whose result it draws.
    virtual void open() = 0;
    // Another view takes the area: results of this view's fetch are dropped.
    void leave() { openings_.renew(); }

protected:
    // Shows `loading_text` and runs `work` in the background; its result
    // reaches `render` while this opening is the view shown. A failure that
    // escapes `work` is written as `failure_prefix` and its text.
    template <class Work, class Render>
    void fetch(const char* loading_text, const char* failure_prefix, Work work, Render render) {
        host_.area.show_line(loading_text);
        host_.background.run(openings_.renew(), failure_prefix, std::move(work), std::move(render));
    }

    tk::Interp& interp() const { return host_.area.interp(); }

    ViewHost host_;
    // Lives as long as the view: work whose outcome is shown whichever view
    // is open by then (the game start, the cache clean-up).
    Liveness lifetime_;

private:
    // A round per opening.
    Liveness openings_;
};

}  // namespace velmora::ui
