#include "ui/scrolling_content.hpp"

#include <algorithm>
#include <cmath>

#include "ui/timer.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;
using tk::Widget;

// Pixels per scroll unit; one wheel notch scrolls three units.
constexpr int SCROLL_UNIT = 20;
constexpr int UNITS_PER_NOTCH = 3;
// Width the area is assumed to have before the window is first mapped: the
// window's default width less the sidebar and its border.
constexpr int UNMAPPED_WIDTH = 1060 - 241;
// Once shown, the scrollbar stays until the content is this much shorter
// than the area, so a re-wrap at the narrower width cannot make it flicker.
constexpr int SCROLLBAR_HYSTERESIS = 60;
// Where parts wait before they are first laid out.
constexpr int OUT_OF_SIGHT = -1000000;

int to_int(const Obj& value) {
    try {
        return std::stoi(value.str());
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

struct ScrollingContent::State {
    struct Part {
        std::string path;
        Placement placement;
        FitFn fit;
        std::string item;  // canvas item id
        int fitted_width = -1;
        int x = -1, y = -1, width = -1, height = -1;
    };

    tk::Interp* interp = nullptr;
    Widget area, canvas, bar;
    std::vector<Part> parts;
    Timer pending_layout;
    std::weak_ptr<State> self;
    bool in_layout = false;
    bool bar_shown = false;
    bool fresh = true;  // nothing laid out since the last clear

    int canvas_width() const {
        const int width = to_int((*interp)("winfo", "width", canvas.path()));
        return width > 1 ? width : UNMAPPED_WIDTH;
    }
    int canvas_height() const { return to_int((*interp)("winfo", "height", canvas.path())); }
    int part_width() const { return std::max(1, canvas_width() - 2 * MARGIN_X); }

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
            layout_parts();
        } catch (...) {
            in_layout = false;
            throw;
        }
        in_layout = false;
    }

    void layout_parts() {
        tk::Interp& tcl = *interp;
        // Parts destroyed from outside leave the stack.
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [&](const Part& p) { return tcl("winfo", "exists", p.path).str() != "1"; }),
                    parts.end());
        const int width = part_width();
        for (Part& part : parts) {
            if (part.fit && part.fitted_width != width) {
                part.fitted_width = width;
                part.fit(width);
            }
        }
        // Requested sizes settle once the packers inside the parts have run.
        // This runs idle work only: whoever draws parts in steps must
        // schedule its steps as timers, or they would all run in here.
        tcl("update", "idletasks");
        if (!canvas.exists()) return;

        const int visible = canvas_height();
        const int natural = place_parts(width, visible);
        // Before the window is mapped its height is unknown: no decision yet.
        if (visible > 1) show_scrollbar_for(natural, visible);
    }

    // Places the parts top to bottom and sets the scroll region; returns the
    // height they need without the room the parts that fill both take.
    int place_parts(int width, int visible) {
        tk::Interp& tcl = *interp;
        int y = MARGIN_Y;
        int natural = MARGIN_Y;
        for (Part& part : parts) {
            y += part.placement.pad_top;
            int height = to_int(tcl("winfo", "reqheight", part.path));
            natural += part.placement.pad_top + height + part.placement.pad_bottom;
            if (part.placement.fill == Placement::Fill::both)
                height = std::max(height, visible - MARGIN_Y - part.placement.pad_bottom - y);
            place(part, width, y, height);
            y += height + part.placement.pad_bottom;
        }
        const int region = std::max(y + MARGIN_Y, visible);
        tcl(canvas.path(), "configure", "-scrollregion", Obj::list({0, 0, canvas_width(), region}));
        return natural + MARGIN_Y;
    }

    // Moves and sizes one part's canvas item where it changed.
    void place(Part& part, int width, int y, int height) {
        tk::Interp& tcl = *interp;
        const bool centred = part.placement.fill == Placement::Fill::none;
        const int x = centred ? MARGIN_X + width / 2 : MARGIN_X;
        if (part.x != x || part.y != y) {
            tcl(canvas.path(), "coords", part.item, x, y);
            part.x = x;
            part.y = y;
        }
        if (!centred && part.width != width) {
            tcl(canvas.path(), "itemconfigure", part.item, "-width", width);
            part.width = width;
        }
        if (part.placement.fill == Placement::Fill::both && part.height != height) {
            tcl(canvas.path(), "itemconfigure", part.item, "-height", height);
            part.height = height;
        }
    }

    // The scrollbar shows while the parts overflow.
    void show_scrollbar_for(int natural, int visible) {
        tk::Interp& tcl = *interp;
        const bool overflow = natural > visible;
        if (overflow && !bar_shown) {
            tcl("pack", bar.path(), "-side", "right", "-fill", "y", "-before", canvas.path());
            bar_shown = true;
        } else if (!overflow && bar_shown && (fresh || natural + SCROLLBAR_HYSTERESIS < visible)) {
            tcl("pack", "forget", bar.path());
            bar_shown = false;
        }
        fresh = false;
        if (!overflow) tcl(canvas.path(), "yview", "moveto", 0);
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
    s.canvas = Widget::create(interp, "canvas", s.area,
                              {"-bg", background, "-highlightthickness", 0, "-bd", 0, "-yscrollincrement",
                               SCROLL_UNIT, "-width", 1, "-height", 1});
    s.bar = Widget::create(interp, "scrollbar", s.area, {"-orient", "vertical"});
    s.bar.configure({"-command", Obj::list({s.canvas.path(), "yview"})});
    s.canvas.configure({"-yscrollcommand", Obj::list({s.bar.path(), "set"})});
    s.canvas.pack({"-side", "left", "-fill", "both", "-expand", 1});

    std::weak_ptr<State> weak = state_;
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
            tk::Interp& tcl = *state->interp;
            if (which == "prior") tcl(state->canvas.path(), "yview", "scroll", -1, "pages");
            if (which == "next") tcl(state->canvas.path(), "yview", "scroll", 1, "pages");
            if (which == "home") tcl(state->canvas.path(), "yview", "moveto", 0);
            if (which == "end") tcl(state->canvas.path(), "yview", "moveto", 1);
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
            (*state->interp)(state->canvas.path(), "yview", "scroll", notches * UNITS_PER_NOTCH, "units");
        },
        state_->canvas.path());
    interp("bind", "all", "<Button-4>", Obj::list({wheel, "%X", "%Y", 4}));
    interp("bind", "all", "<Button-5>", Obj::list({wheel, "%X", "%Y", 5}));
    interp("bind", "all", "<MouseWheel>", Obj::list({wheel, "%X", "%Y", "%D"}));
}

void ScrollingContent::add(const Widget& part, Placement placement, FitFn fit) {
    State& s = *state_;
    State::Part entry;
    entry.path = part.path();
    entry.placement = placement;
    entry.fit = std::move(fit);
    const bool centred = placement.fill == Placement::Fill::none;
    // Out of sight until it is laid out: the canvas maps the windows of the
    // items it draws, and a window once mapped costs an X window for each of
    // its widgets.
    entry.item = (*s.interp)(s.canvas.path(), "create", "window", 0, OUT_OF_SIGHT, "-anchor",
                             centred ? "n" : "nw", "-window", part.path())
                     .str();
    if (entry.fit) {
        entry.fitted_width = s.part_width();
        entry.fit(entry.fitted_width);
    }
    s.parts.push_back(std::move(entry));
    s.schedule();
}

void ScrollingContent::clear() {
    State& s = *state_;
    tk::Interp& tcl = *s.interp;
    for (const std::string& child : s.canvas.children()) tcl("destroy", child);
    tcl(s.canvas.path(), "delete", "all");
    s.parts.clear();
    s.fresh = true;
    tcl(s.canvas.path(), "yview", "moveto", 0);
    s.schedule();
}

std::string ScrollingContent::placement_option(const std::string& part, const std::string& option) const {
    for (const State::Part& p : state_->parts) {
        if (p.path != part) continue;
        const Placement& at = p.placement;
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
    return "<unset>";
}

std::vector<std::string> ScrollingContent::parts() const {
    std::vector<std::string> out;
    for (const State::Part& p : state_->parts)
        if ((*state_->interp)("winfo", "exists", p.path).str() == "1") out.push_back(p.path);
    return out;
}

std::size_t ScrollingContent::count() const { return state_->parts.size(); }

void ScrollingContent::scroll_units(int units) { (*state_->interp)(state_->canvas.path(), "yview", "scroll", units, "units"); }
void ScrollingContent::scroll_pages(int pages) { (*state_->interp)(state_->canvas.path(), "yview", "scroll", pages, "pages"); }
void ScrollingContent::scroll_to(double fraction) { (*state_->interp)(state_->canvas.path(), "yview", "moveto", fraction); }

double ScrollingContent::top_fraction() const {
    const auto view = (*state_->interp)(state_->canvas.path(), "yview").elements();
    return view.empty() ? 0.0 : std::stod(view.front().str());
}

bool ScrollingContent::scrollbar_shown() const { return state_->bar_shown; }
const Widget& ScrollingContent::scrollbar() const { return state_->bar; }

void ScrollingContent::layout_now() { state_->layout(); }

int ScrollingContent::part_width() const { return state_->part_width(); }

}  // namespace velmora::ui
