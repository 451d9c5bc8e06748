#include "ui/kit/scrolling_content.hpp"

#include <algorithm>
#include <cmath>

#include "ui/kit/display_scale.hpp"
#include "ui/kit/scroll_steps.hpp"
#include "ui/tk/timer.hpp"
#include "ui/kit/window_geometry.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;
using tk::Widget;

// One wheel notch scrolls three units.
constexpr int UNITS_PER_NOTCH = 3;
// Width the area is assumed to have before the window is first mapped: the
// window's default width less the sidebar and its border.
int unmapped_width() { return px(WINDOW_WIDTH) - px(240) - px(1); }
// Once shown, the scrollbar stays until the content is this much shorter
// than the area, so a re-wrap at the narrower width cannot make it flicker.
constexpr int SCROLLBAR_HYSTERESIS = 60;

int to_int(const Obj& value) {
    try {
        return std::stoi(value.str());
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

struct ScrollingContent::State {
    tk::Interp* interp = nullptr;
    Widget area, canvas, bar;
    std::unique_ptr<ContentStack> stack;
    Timer pending_layout;
    std::weak_ptr<State> self;
    bool in_layout = false;
    bool bar_shown = false;
    bool fresh = true;  // nothing laid out since the last clear

    int canvas_width() const {
        const int width = to_int((*interp)("winfo", "width", canvas.path()));
        return width > 1 ? width : unmapped_width();
    }
    int canvas_height() const { return to_int((*interp)("winfo", "height", canvas.path())); }
    int part_width() const { return std::max(1, canvas_width() - 2 * px(MARGIN_X)); }

    void schedule() {
        if (pending_layout.pending() || !canvas.exists()) return;
        pending_layout = when_idle(*interp, [weak = self] {
            if (auto state = weak.lock()) state->layout();
        });
    }

    void layout() {
        pending_layout.cancel();
        if (in_layout || !canvas.exists()) return;
        in_layout = true;
        try {
            const int visible = canvas_height();
            const int natural = stack->layout(part_width(), visible);
            // Before the window is mapped its height is unknown: no decision yet.
            if (visible > 1 && canvas.exists()) show_scrollbar_for(natural, visible);
        } catch (...) {
            in_layout = false;
            throw;
        }
        in_layout = false;
    }

    ScrollFrame frame() const {
        return ScrollFrame{stack->origin(), canvas_height(), stack->region(), px(SCROLL_INCREMENT)};
    }

    // Every way of scrolling ends here: the view's new top, then the rows
    // it shows are built before anything is drawn.
    void scroll(int (*step)(const ScrollFrame&, int), int amount) {
        if (!canvas.exists()) return;
        stack->set_origin(step(frame(), amount));
        layout();
    }
    void scroll_to(double fraction) {
        if (!canvas.exists()) return;
        stack->set_origin(origin_after_moveto(frame(), fraction));
        layout();
    }

    // The scrollbar's command: "moveto f", "scroll n units" or "scroll n pages".
    void scrollbar_command(const tk::CommandArgs& args) {
        if (args.size() >= 2 && args[0].str() == "moveto") {
            scroll_to(std::stod(args[1].str()));
        } else if (args.size() >= 3 && args[0].str() == "scroll") {
            const int count = to_int(args[1]);
            if (args[2].str() == "pages") scroll(origin_after_pages, count);
            else scroll(origin_after_units, count);
        }
    }

    // The scrollbar shows while the parts overflow.
    void show_scrollbar_for(int natural, int visible) {
        tk::Interp& tcl = *interp;
        const bool overflow = natural > visible;
        if (overflow && !bar_shown) {
            tcl("pack", bar.path(), "-side", "right", "-fill", "y", "-before", canvas.path());
            bar_shown = true;
        } else if (!overflow && bar_shown && (fresh || natural + px(SCROLLBAR_HYSTERESIS) < visible)) {
            tcl("pack", "forget", bar.path());
            bar_shown = false;
        }
        fresh = false;
        if (!overflow && stack->origin() != 0) {
            stack->set_origin(0);
            stack->scroll_canvas(visible);
        }
    }

    // Is the widget at root position (x, y) inside the content?
    bool pointer_over_content(int x, int y) const {
        const std::string under = (*interp)("winfo", "containing", x, y).str();
        const std::string& own = canvas.path();
        return under == own || under.rfind(own + ".", 0) == 0;
    }
};

ScrollingContent::~ScrollingContent() {
    if (!state_) return;
    tk::Interp& tcl = *state_->interp;
    try {
        if (!tcl.root_exists()) return;
        state_->pending_layout.cancel();
        for (const char* key : {"<Prior>", "<Next>", "<Home>", "<End>"}) tcl("bind", ".", key, "");
        for (const char* wheel : {"<Button-4>", "<Button-5>", "<MouseWheel>"}) tcl("bind", "all", wheel, "");
    } catch (const std::exception&) {
        // the interpreter is on its way out
    }
}

Widget ScrollingContent::create(tk::Interp& interp, const Widget& parent, const char* background) {
    state_ = std::make_shared<State>();
    State& s = *state_;
    s.interp = &interp;
    s.self = state_;
    s.area = Widget::create(interp, "frame", parent, {"-bg", background});
    s.area.pack({"-fill", "both", "-expand", 1});
    // The canvas scrolls by single pixels; the steps of the keys, the wheel
    // and the scrollbar are computed by the increment's rules.
    s.canvas = Widget::create(interp, "canvas", s.area,
                              {"-bg", background, "-highlightthickness", 0, "-bd", 0, "-yscrollincrement", 1,
                               "-width", 1, "-height", 1});
    s.stack = std::make_unique<ContentStack>(interp, s.canvas);
    s.bar = Widget::create(interp, "scrollbar", s.area, {"-orient", "vertical"});
    std::weak_ptr<State> weak = state_;
    s.bar.on_command([weak](const tk::CommandArgs& args) {
        if (auto state = weak.lock()) state->scrollbar_command(args);
    });
    s.canvas.configure({"-yscrollcommand", Obj::list({s.bar.path(), "set"})});
    s.canvas.pack({"-side", "left", "-fill", "both", "-expand", 1});

    Obj relayout = interp.command(
        [weak](const tk::CommandArgs&) {
            if (auto state = weak.lock()) state->schedule();
        },
        s.canvas.path());
    interp("bind", s.canvas.path(), "<Configure>", Obj::list({relayout}));
    bind_keys(interp, weak);
    bind_wheel(interp, weak);
    return s.canvas;
}

// Keys reach the focused widget; the main window's own tag sees them all.
// An entry keeps Home and End for its cursor.
void ScrollingContent::bind_keys(tk::Interp& interp, const std::weak_ptr<State>& weak) {
    const Widget& canvas = state_->canvas;
    Obj key = interp.command(
        [weak](const tk::CommandArgs& args) {
            auto state = weak.lock();
            if (!state || args.size() < 2 || !state->canvas.exists()) return;
            const std::string kind = (*state->interp)("winfo", "class", args[1]).str();
            if (kind == "Entry" || kind == "Text") return;
            const std::string which = args[0].str();
            if (which == "prior") state->scroll(origin_after_pages, -1);
            if (which == "next") state->scroll(origin_after_pages, 1);
            if (which == "home") state->scroll_to(0.0);
            if (which == "end") state->scroll_to(1.0);
        },
        canvas.path());
    const std::string top = interp("winfo", "toplevel", canvas.path()).str();
    interp("bind", top, "<Prior>", Obj::list({key, "prior", "%W"}));
    interp("bind", top, "<Next>", Obj::list({key, "next", "%W"}));
    interp("bind", top, "<Home>", Obj::list({key, "home", "%W"}));
    interp("bind", top, "<End>", Obj::list({key, "end", "%W"}));
}

// The wheel: wherever the pointer is over the content, whichever widget is
// under it (Windows sends MouseWheel to the focused window).
void ScrollingContent::bind_wheel(tk::Interp& interp, const std::weak_ptr<State>& weak) {
    Obj wheel = interp.command(
        [weak](const tk::CommandArgs& args) {
            auto state = weak.lock();
            if (!state || args.size() < 3 || !state->canvas.exists()) return;
            const int x = to_int(args[0]), y = to_int(args[1]), delta = to_int(args[2]);
            if (delta == 0 || !state->pointer_over_content(x, y)) return;
            // X11: 4 is up, 5 is down; Windows: a positive delta is up, 120 a notch.
            int notches = 0;
            if (delta == 4) notches = -1;
            else if (delta == 5) notches = 1;
            else notches = delta > 0 ? -std::max(1, delta / 120) : std::max(1, -delta / 120);
            state->scroll(origin_after_units, notches * UNITS_PER_NOTCH);
        },
        state_->canvas.path());
    interp("bind", "all", "<Button-4>", Obj::list({wheel, "%X", "%Y", 4}));
    interp("bind", "all", "<Button-5>", Obj::list({wheel, "%X", "%Y", 5}));
    interp("bind", "all", "<MouseWheel>", Obj::list({wheel, "%X", "%Y", "%D"}));
}

void ScrollingContent::add(const Widget& part, Placement placement, FitFn fit) {
    State& s = *state_;
    const int width = s.part_width();
    if (fit) fit(width);
    s.stack->add(part, placement, std::move(fit), width);
    s.schedule();
}

void ScrollingContent::add_list(std::size_t count, Placement placement, BuildRow build) {
    state_->stack->add_list(count, placement, std::move(build));
    // The rows in sight are built at once, as ordinary parts are.
    state_->layout();
}

void ScrollingContent::clear() {
    State& s = *state_;
    s.stack->clear();
    s.fresh = true;
    (*s.interp)(s.canvas.path(), "yview", "moveto", 0);
    s.schedule();
}

std::string ScrollingContent::placement_option(const std::string& part, const std::string& option) const {
    const Placement* found = state_->stack->placement_of(part);
    if (!found) return "<unset>";
    const Placement& at = *found;
    if (option == "-fill") return at.fill == Placement::Fill::both ? "both" : at.fill == Placement::Fill::x ? "x" : "none";
    if (option == "-expand") return at.fill == Placement::Fill::both ? "1" : "0";
    if (option == "-pady")
        return at.pad_top == at.pad_bottom ? std::to_string(at.pad_top)
                                           : std::to_string(at.pad_top) + " " + std::to_string(at.pad_bottom);
    if (option == "-padx") return "0";
    if (option == "-side") return "top";
    if (option == "-anchor") return "center";
    return "<unset>";
}

std::vector<std::string> ScrollingContent::parts() const { return state_->stack->parts(); }
std::size_t ScrollingContent::count() const { return state_->stack->count(); }
std::string ScrollingContent::part(std::size_t index) const { return state_->stack->part(index); }

void ScrollingContent::scroll_units(int units) { state_->scroll(origin_after_units, units); }
void ScrollingContent::scroll_pages(int pages) { state_->scroll(origin_after_pages, pages); }
void ScrollingContent::scroll_to(double fraction) { state_->scroll_to(fraction); }

double ScrollingContent::top_fraction() const {
    const auto view = (*state_->interp)(state_->canvas.path(), "yview").elements();
    return view.empty() ? 0.0 : std::stod(view.front().str());
}

double ScrollingContent::bottom_fraction() const {
    const auto view = (*state_->interp)(state_->canvas.path(), "yview").elements();
    return view.size() < 2 ? 1.0 : std::stod(view[1].str());
}

bool ScrollingContent::scrollbar_shown() const { return state_->bar_shown; }
const Widget& ScrollingContent::scrollbar() const { return state_->bar; }

void ScrollingContent::layout_now() { state_->layout(); }

int ScrollingContent::part_width() const { return state_->part_width(); }

}  // namespace velmora::ui
