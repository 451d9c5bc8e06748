#include "ui/tk/widget.hpp"

#include <map>
#include <utility>

namespace velmora::ui::tk {
namespace {

// Children are numbered per parent: ".w1", ".w2", ... under each parent.
// Tk keeps every name component it has seen for the life of the process, so
// a global counter would grow that table with every widget ever made; per
// parent, only the direct children of long-lived frames add new names. A
// parent's counter goes with the parent, and since no path is ever given
// twice (a parent's path is unique, so are its children's), a stale Widget
// value can never reach a newer widget.
struct ChildCounter {
    std::pair<Tcl_Interp*, std::string> key;
    unsigned long long next = 0;
};
std::map<std::pair<Tcl_Interp*, std::string>, ChildCounter*> g_counters;  // user-interface thread only

void forget_parent(ClientData data, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* counter = static_cast<ChildCounter*>(data);
    // Tk drops the handler itself when the window goes.
    g_counters.erase(counter->key);
    delete counter;
}

ChildCounter& counter_of(Interp& interp, const std::string& parent) {
    auto key = std::make_pair(interp.raw(), parent);
    auto found = g_counters.find(key);
    if (found != g_counters.end()) return *found->second;
    auto* counter = new ChildCounter{key, 0};
    if (Tk_Window window = Tk_NameToWindow(interp.raw(), parent.c_str(), Tk_MainWindow(interp.raw())))
        Tk_CreateEventHandler(window, StructureNotifyMask, forget_parent, counter);
    else
        Tcl_ResetResult(interp.raw());
    g_counters.emplace(key, counter);
    return *counter;
}

std::string new_child_path(Interp& interp, const std::string& parent) {
    ChildCounter& counter = counter_of(interp, parent);
    const std::string prefix = (parent == "." ? std::string() : parent) + ".w";
    Tcl_CmdInfo taken;
    std::string path;
    do {
        path = prefix + std::to_string(++counter.next);
    } while (Tcl_GetCommandInfo(interp.raw(), path.c_str(), &taken));  // made by other means
    return path;
}

std::vector<Obj> with_options(std::vector<Obj> words, const Options& options) {
    words.insert(words.end(), options.begin(), options.end());
    return words;
}
}  // namespace

Obj font(int size, bool bold) {
    if (bold) return Obj::list({"Segoe UI", size, "bold"});
    return Obj::list({"Segoe UI", size});
}

Widget Widget::create(Interp& interp, const char* kind, const Widget& parent, const Options& options) {
    std::string path = new_child_path(interp, parent.path());
    interp.call(with_options({kind, path}, options));
    return Widget(&interp, std::move(path));
}

void Widget::configure(const Options& options) const { interp_->call(with_options({path_, "configure"}, options)); }

std::string Widget::cget(const char* option) const { return (*interp_)(path_, "cget", option).str(); }

void Widget::pack(const Options& options) const { interp_->call(with_options({"pack", path_}, options)); }

void Widget::pack_propagate(bool on) const { (*interp_)("pack", "propagate", path_, on ? 1 : 0); }

void Widget::destroy() const { (*interp_)("destroy", path_); }

bool Widget::exists() const { return (*interp_)("winfo", "exists", path_).str() == "1"; }

std::vector<std::string> Widget::children() const {
    std::vector<std::string> out;
    for (const Obj& child : (*interp_)("winfo", "children", path_).elements()) out.push_back(child.str());
    return out;
}

void Widget::on_command(CommandFn fn) const {
    Obj name = interp_->command(std::move(fn), path_);
    configure({"-command", Obj::list({name})});
}

}  // namespace velmora::ui::tk
