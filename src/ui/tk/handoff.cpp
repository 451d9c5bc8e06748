#include "ui/tk/handoff.hpp"

#include <tk.h>

#include "ui/tk/interp.hpp"

namespace velmora::ui::tk {
namespace {

using StateRef = std::shared_ptr<HandOff::State>;

struct PostedEvent {
    Tcl_Event header;  // must come first: Tcl frees the event through it
    StateRef* state;
    std::function<void()>* callback;
};

int run_posted(Tcl_Event* event, int flags) {
    if (!(flags & (TCL_WINDOW_EVENTS | TCL_TIMER_EVENTS))) return 0;  // leave it queued
    auto* posted = reinterpret_cast<PostedEvent*>(event);
    std::unique_ptr<StateRef> state(posted->state);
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

// Event source, on the user-interface thread: do not block while callbacks
// wait, and move them into Tcl's event queue in the order posted.
void setup_source(ClientData data, int) {
    auto* state = static_cast<StateRef*>(data);
    std::lock_guard<std::mutex> lock((*state)->mutex);
    if (!(*state)->pending.empty()) {
        Tcl_Time no_wait{0, 0};
        Tcl_SetMaxBlockTime(&no_wait);
    }
}

void check_source(ClientData data, int) {
    auto* state = static_cast<StateRef*>(data);
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock((*state)->mutex);
        ready.swap((*state)->pending);
    }
    for (auto& callback : ready) {
        auto* event = reinterpret_cast<PostedEvent*>(Tcl_Alloc(sizeof(PostedEvent)));
        event->header.proc = run_posted;
        event->header.nextPtr = nullptr;
        event->state = new StateRef(*state);
        event->callback = new std::function<void()>(std::move(callback));
        Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
    }
}

void on_root_event(ClientData data, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* state = static_cast<StateRef*>(data);
    (*state)->alive.store(false);
    Tcl_DeleteEventSource(setup_source, check_source, state);
    std::lock_guard<std::mutex> lock((*state)->mutex);
    (*state)->pending.clear();
}

}  // namespace

HandOff::HandOff(Interp& interp) : state_(std::make_shared<State>()) {
    state_->ui_thread = Tcl_GetCurrentThread();
    Tk_Window root = Tk_MainWindow(interp.raw());
    if (!root) {
        state_->alive.store(false);
        return;
    }
    // Kept for good: the event source and the root's handler refer to it.
    auto* keep = new StateRef(state_);
    Tcl_CreateEventSource(setup_source, check_source, keep);
    Tk_CreateEventHandler(root, StructureNotifyMask, on_root_event, keep);
}

void HandOff::post(std::function<void()> callback) const {
    if (!alive()) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pending.push_back(std::move(callback));
    }
    Tcl_ThreadAlert(state_->ui_thread);
}

}  // namespace velmora::ui::tk
