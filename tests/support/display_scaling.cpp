/*
 * Switches Tk and the launcher's layout factor to another resolution for the length of a scope,
 * and walks a widget tree to list what is cut off or hidden. A window should be built while the
 * scope is active, since the walk only measures what is laid out at that moment.
 */
#include "support/display_scaling.hpp"

#include <functional>

#include "ui/kit/display_scale.hpp"

namespace velmora::testing {

// Both old values are read in the initialiser list, before the body changes either of them.
ScopedScaling::ScopedScaling(ui::tk::Interp& tk, int dpi)
    : tk_(tk), saved_scaling_(tk("tk", "scaling").str()), saved_factor_(ui::display_scale()) {
    // Tk counts scaling in pixels per point and a point is 1/72 inch, so 144 dpi gives 2.0.
    tk("tk", "scaling", dpi / 72.0);
    ui::adopt_display_scale(tk);
}

ScopedScaling::~ScopedScaling() {
    tk_("tk", "scaling", saved_scaling_);
    ui::set_display_scale(saved_factor_);
}

ScreenBox screen_box(ui::tk::Interp& tk, const std::string& widget) {
    const auto n = [&](const char* what) { return std::stoi(tk("winfo", what, widget).str()); };
    return {n("rootx"), n("rooty"), n("width"), n("height")};
}

namespace {

std::string describe(ui::tk::Interp& tk, const std::string& widget) {
    std::string text = widget + " " + tk("winfo", "class", widget).str();
    try {
        text += " \"" + tk(widget, "cget", "-text").str() + "\"";
    } catch (const ui::tk::TclError&) {
        // no text of its own
    }
    return text;
}

int number(ui::tk::Interp& tk, const char* what, const std::string& widget) {
    return std::stoi(tk("winfo", what, widget).str());
}

}  // namespace

std::vector<std::string> not_wholly_visible(ui::tk::Interp& tk, const std::string& holder,
                                            const std::set<std::string>& skip) {
    // Geometry managers work in idle callbacks; without this the sizes read below could be out of
    // date.
    tk("update", "idletasks");
    std::vector<std::string> faults;
    const ScreenBox window = screen_box(tk, tk("winfo", "toplevel", holder).str());
    std::function<void(const std::string&)> walk = [&](const std::string& parent) {
        const ScreenBox outer = screen_box(tk, parent);
        for (const ui::tk::Obj& child_obj : tk("winfo", "children", parent).elements()) {
            const std::string child = child_obj.str();
            // A widget that is its own toplevel is a separate window, placed independently of this
            // parent.
            if (tk("winfo", "toplevel", child).str() == child) continue;
            if (tk("winfo", "manager", child).str().empty()) continue;  // not shown now
            const std::string what = describe(tk, child);
            if (tk("winfo", "ismapped", child).str() != "1") {
                faults.push_back(what + ": not mapped");
                // Leaves out the children too, which would otherwise repeat the same fault line by
                // line.
                continue;
            }
            const ScreenBox box = screen_box(tk, child);
            // A label that asks for 120x20 and gets 100x20 is reported as "100x20 of 120x20";
            // extra room is no fault.
            if (box.w < number(tk, "reqwidth", child) || box.h < number(tk, "reqheight", child))
                faults.push_back(what + ": " + std::to_string(box.w) + "x" + std::to_string(box.h) + " of " +
                                 tk("winfo", "reqwidth", child).str() + "x" + tk("winfo", "reqheight", child).str());
            if (!outer.contains(box)) faults.push_back(what + ": outside its parent");
            if (!window.contains(box)) faults.push_back(what + ": outside its window");
            // A skipped widget has been checked itself by now; only its descendants are left out.
            if (!skip.count(child)) walk(child);
        }
    };
    walk(holder);
    return faults;
}

}  // namespace velmora::testing
