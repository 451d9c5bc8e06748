#include "platform/standard_streams.hpp"
#include "ui/tk/interp.hpp"

#include <atomic>
#include <cstdlib>
#include <map>
#include <string_view>

#include "core/diagnostic_line.hpp"
#include "platform/font_fallbacks.hpp"
#include "platform/toolkit_library.hpp"
#include "ui/tk/toolkit_texts.hpp"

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

// Parts of Tk's script library that the launcher's own windows never use:
// the themed widget set (styles, themes, named fonts and its bindings), the
// class bindings of listboxes, menus, paned windows, scales and spinboxes,
// and the dialogs' icon images. Tk_Init reads them all; the launcher reads them when
// one of the toolkit's own dialogs, which build on them, is first opened
// (Interp::load_deferred_scripts).
constexpr std::string_view kDeferredScripts[] = {
    "/ttk/ttk.tcl", "/icons.tcl", "/listbox.tcl", "/menu.tcl", "/panedwindow.tcl", "/scale.tcl", "/spinbox.tcl",
};
constexpr const char* kSourceCommand = "::source";
constexpr const char* kOriginalSource = "::velmora_source_while_loading_tk";

bool is_deferred_script(std::string_view file) {
    for (std::string_view tail : kDeferredScripts)
        if (file.size() >= tail.size() && file.substr(file.size() - tail.size()) == tail) return true;
    return false;
}

// Stands in for `source` while Tk_Init runs: a deferred script is noted (its
// words, with `source` first) instead of read; every other file is read by
// the original command.
int source_while_loading_tk(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* deferred = static_cast<std::vector<std::vector<Obj>>*>(data);
    if (objc >= 2 && is_deferred_script(Tcl_GetString(objv[objc - 1]))) {
        std::vector<Obj> words{Obj("source")};
        for (int i = 1; i < objc; ++i) words.emplace_back(objv[i]);
        deferred->push_back(std::move(words));
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    std::vector<Tcl_Obj*> words(objv, objv + objc);
    Obj original(kOriginalSource);
    words[0] = original.get();
    return Tcl_EvalObjv(interp, objc, words.data(), 0);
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
    platform::standard_error().write(core::diagnostic_lines(text));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

void report_handler_error(const std::string& what) {
    core::write_diagnostic_line(platform::standard_error(), "Exception in Tk callback: ", what);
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
    auto fail = [this]() {
        std::string message = Tcl_GetStringResult(interp_);
        Tcl_DeleteInterp(interp_);
        interp_ = nullptr;
        throw TclError(message);
    };
    if (Tcl_Init(interp_) != TCL_OK) fail();
    // Tk_Init with the deferred parts of its script library left unread.
    const Obj rename("rename"), source(kSourceCommand), original(kOriginalSource), none("");
    Tcl_Obj* hide[] = {rename.get(), source.get(), original.get()};
    Tcl_Obj* drop[] = {rename.get(), source.get(), none.get()};
    Tcl_Obj* restore[] = {rename.get(), original.get(), source.get()};
    if (Tcl_EvalObjv(interp_, 3, hide, TCL_EVAL_GLOBAL) != TCL_OK) fail();
    Tcl_CreateObjCommand(interp_, kSourceCommand, source_while_loading_tk, &deferred_scripts_, nullptr);
    const int tk_result = Tk_Init(interp_);
    const Obj tk_message(Tcl_GetObjResult(interp_));  // Tk's error, before the renames replace it
    if (Tcl_EvalObjv(interp_, 3, drop, TCL_EVAL_GLOBAL) != TCL_OK ||
        Tcl_EvalObjv(interp_, 3, restore, TCL_EVAL_GLOBAL) != TCL_OK)
        fail();
    if (tk_result != TCL_OK) {
        Tcl_SetObjResult(interp_, tk_message.get());
        fail();
    }
    // An error in an event handler is written to standard error and the loop
    // goes on; without this Tk would open a modal error dialog.
    Tcl_CreateObjCommand(interp_, "bgerror", background_error, nullptr, nullptr);
    install_turkish_toolkit_texts(*this);
}

Interp::~Interp() {
    if (!interp_) return;
    if (root_exists()) Tcl_EvalEx(interp_, "destroy .", -1, TCL_EVAL_GLOBAL);
    Tcl_DeleteInterp(interp_);
}

void Interp::check_thread() const {
#ifndef NDEBUG
    if (std::this_thread::get_id() != owner_) {
        std::fputs("Tcl called from a thread other than the user-interface thread\n", stderr);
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

void Interp::load_deferred_scripts() {
    std::vector<std::vector<Obj>> scripts;
    scripts.swap(deferred_scripts_);
    for (const auto& words : scripts) call(words);
}

bool Interp::root_exists() const { return interp_ && Tk_MainWindow(interp_) != nullptr; }

std::size_t Interp::live_commands() { return g_live_commands.load(); }

}  // namespace velmora::ui::tk
