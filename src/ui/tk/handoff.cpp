#include "ui/tk/handoff.hpp"

#include <tk.h>

#include "ui/tk/interp.hpp"

namespace velmora::ui::tk {
namespace {

struct PostedEvent {
    Tcl_Event header;  // must come first: Tcl frees the event through it
    std::shared_ptr<HandOff::State>* state;
    std::function<void()>* callback;
};

int run_posted(Tcl_Event* event, int flags) {
    if (!(flags & TCL_WINDOW_EVENTS) && !(flags & TCL_TIMER_EVENTS)) return 0;  // leave it queued
    auto* posted = reinterpret_cast<PostedEvent*>(event);
    std::unique_ptr<std::shared_ptr<HandOff::State>> state(posted->state);
    std::unique_ptr<std::function<void()>> callback(posted->callback);
    if ((*state)->alive.load()) {
        try {
            (*callback)();
        } catch (const std::exception& e) {
            report_handler_error(e.what());
        } catch (...) {
            report_handler_error("unknown exception");
        }
    }
    return 1;  // done: Tcl frees the event
}

void on_root_event(ClientData data, XEvent* event) {
    if (event->type != DestroyNotify) return;
    static_cast<HandOff::State*>(data)->alive.store(false);
}

}  // namespace

HandOff::HandOff(Interp& interp) : state_(std::make_shared<State>()) {
    state_->ui_thread = Tcl_GetCurrentThread();
    Tk_Window root = Tk_MainWindow(interp.raw());
    if (!root) {
        state_->alive.store(false);
        return;
    }
    // The state outlives the root window: every queued event holds a reference.
    auto* keep = new std::shared_ptr<State>(state_);
    Tk_CreateEventHandler(root, StructureNotifyMask, on_root_event, keep->get());
}

void HandOff::post(std::function<void()> callback) const {
    if (!alive()) return;
    auto* event = reinterpret_cast<PostedEvent*>(Tcl_Alloc(sizeof(PostedEvent)));
    event->header.proc = run_posted;
    event->header.nextPtr = nullptr;
    event->state = new std::shared_ptr<State>(state_);
    event->callback = new std::function<void()>(std::move(callback));
    Tcl_ThreadQueueEvent(state_->ui_thread, &event->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(state_->ui_thread);
}

}  // namespace velmora::ui::tk
