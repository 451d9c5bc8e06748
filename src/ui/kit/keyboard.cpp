#include "ui/kit/keyboard.hpp"

#include <set>
#include <string>

#include "ui/kit/display_scale.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;

// Colours compare in Tk's own form: "#2563eb" and "#2563EB" are one colour.
bool same_colour(tk::Interp& interp, const std::string& a, const char* b) {
    try {
        return interp("winfo", "rgb", ".", a).str() == interp("winfo", "rgb", ".", b).str();
    } catch (const std::exception&) {
        return false;
    }
}

// The ring of a widget that takes the focus: in the accent that stands out
// from the widget's own colour, and never missing.
void paint_focus_ring(tk::Interp& interp, const std::string& widget) {
    if (interp("winfo", "exists", widget).str() != "1") return;
    const std::string background = interp(widget, "cget", "-background").str();
    interp(widget, "configure", "-highlightcolor",
           same_colour(interp, background, ACCENT_BLUE) ? ACCENT_AMBER_DARK : ACCENT_BLUE);
    if (interp(widget, "cget", "-highlightthickness").str() == "0")
        interp(widget, "configure", "-highlightthickness", px(1));
}

}  // namespace

void enable_keyboard_use(tk::Interp& interp) {
    static std::set<Tcl_Interp*> done;  // user-interface thread only
    if (!done.insert(interp.raw()).second) return;
    const Obj paint = interp.command([&interp](const tk::CommandArgs& args) {
        if (!args.empty()) paint_focus_ring(interp, args[0].str());
    });
    // "+": beside any binding of Tk's own. Built by appending.
    const Obj on_focus(std::string("+").append(Obj::list({paint, "%W"}).str()));
    for (const char* kind : {"Button", "Entry"}) interp("bind", kind, "<FocusIn>", on_focus);
    // Enter does what Space does: Tk's own binding for Space.
    const Obj press = interp("bind", "Button", "<space>");
    for (const char* key : {"<Return>", "<KP_Enter>"}) interp("bind", "Button", key, press);
}

}  // namespace velmora::ui
