#include "ui/tk/interp.hpp"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>

#include "core/diagnostic_line.hpp"
#include "platform/font_fallbacks.hpp"
#include "platform/toolkit_library.hpp"

namespace velmora::ui::tk {
namespace {

std::atomic<std::size_t> g_live_commands{0};

struct CommandData {
    CommandFn fn;
    Tcl_Interp* interp;
};

int run_command(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    auto* command = static_cast<CommandData*>(data);
    try {
        CommandArgs args;
        args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
        for (int i = 1; i < objc; ++i) args.emplace_back(objv[i]);
        CommandFn fn = command->fn;  // the command may delete itself while running
        fn(args);
    } catch (const std::exception& e) {
        report_handler_error(e.what());
    } catch (...) {
        report_handler_error("unknown exception");
    }
    return TCL_OK;
}

void delete_command(ClientData data) {
    delete static_cast<CommandData*>(data);
    --g_live_commands;
}

// Deletes the commands that a widget owns when its window is destroyed.
struct OwnedCommands {
    Tcl_Interp* interp;
    std::vector<std::string> names;
};

std::map<Tk_Window, OwnedCommands*>& owners() {
    static std::map<Tk_Window, OwnedCommands*> map;
    return map;
}

void on_owner_event(ClientData data, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* owned = static_cast<OwnedCommands*>(data);
    for (const auto& name : owned->names) Tcl_DeleteCommand(owned->interp, name.c_str());
    for (auto it = owners().begin(); it != owners().end(); ++it) {
        if (it->second == owned) {
            Tk_DeleteEventHandler(it->first, StructureNotifyMask, on_owner_event, owned);
            owners().erase(it);
            break;
        }
    }
    delete owned;
}

int background_error(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    std::string message = objc > 1 ? Obj(objv[1]).str() : std::string("unknown error");
    const char* trace = Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY);
    std::string text = "Background error: ";
    text += message;
    if (trace) {
        text += '\n';
        text += from_tcl_utf(trace);
    }
    std::cerr << core::diagnostic_lines(text) << std::flush;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

void report_handler_error(const std::string& what) {
    core::write_diagnostic_line(std::cerr, "Exception in Tk callback: ", what);
}

void initialise_toolkit(const char* argv0) {
    static bool done = false;
    if (done) return;
    done = true;
    platform::prepare_font_fallbacks();
    platform::prepare_toolkit_library();
    Tcl_FindExecutable(argv0);
}

Interp::Interp() {
    initialise_toolkit(nullptr);
    interp_ = Tcl_CreateInterp();
    if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
        std::string message = Tcl_GetStringResult(interp_);
        Tcl_DeleteInterp(interp_);
        interp_ = nullptr;
        throw TclError(message);
    }
    // An error in an event handler is written to standard error and the loop
    // goes on; without this Tk would open a modal error dialog.
    Tcl_CreateObjCommand(interp_, "bgerror", background_error, nullptr, nullptr);
}

Interp::~Interp() {
    if (!interp_) return;
    if (root_exists()) Tcl_EvalEx(interp_, "destroy .", -1, TCL_EVAL_GLOBAL);
    Tcl_DeleteInterp(interp_);
}

void Interp::check_thread() const {
#ifndef NDEBUG
    if (std::this_thread::get_id() != owner_) {
        std::cerr << "Tcl called from a thread other than the user-interface thread" << std::endl;
        std::abort();
    }
#endif
}

Obj Interp::call(const std::vector<Obj>& words) {
    check_thread();
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Obj& w : words) objv.push_back(w.get());
    int rc = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    Obj result(Tcl_GetObjResult(interp_));
    if (rc != TCL_OK && rc != TCL_RETURN) {
        const char* trace = Tcl_GetVar(interp_, "errorInfo", TCL_GLOBAL_ONLY);
        throw TclError(result.str(), trace ? from_tcl_utf(trace) : std::string());
    }
    return result;
}

Obj Interp::command(CommandFn fn, const std::string& owner) {
    check_thread();
    std::string name = "::velmora::cmd" + std::to_string(++next_command_);
    auto* data = new CommandData{std::move(fn), interp_};
    ++g_live_commands;
    Tcl_CreateObjCommand(interp_, name.c_str(), run_command, data, delete_command);
    if (!owner.empty()) {
        Tk_Window window = Tk_NameToWindow(interp_, owner.c_str(), Tk_MainWindow(interp_));
        if (!window) {
            Tcl_DeleteCommand(interp_, name.c_str());
            throw TclError("bad window path name \"" + owner + "\"");
        }
        OwnedCommands*& owned = owners()[window];
        if (!owned) {
            owned = new OwnedCommands{interp_, {}};
            Tk_CreateEventHandler(window, StructureNotifyMask, on_owner_event, owned);
        }
        owned->names.push_back(name);
    }
    return Obj(name);
}

bool Interp::root_exists() const { return interp_ && Tk_MainWindow(interp_) != nullptr; }

std::size_t Interp::live_commands() { return g_live_commands.load(); }

}  // namespace velmora::ui::tk
