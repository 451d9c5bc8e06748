// The one Tcl/Tk interpreter, owned by the user-interface thread. Every call
// is an argument vector evaluated with Tcl_EvalObjv; no script is ever
// assembled from text. A failed call throws TclError with Tcl's message.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tk.h>

#include "ui/tk/obj.hpp"

namespace velmora::ui::tk {

class TclError : public std::runtime_error {
public:
    explicit TclError(const std::string& message, std::string trace = {})
        : std::runtime_error(message), trace_(std::move(trace)) {}
    const std::string& trace() const { return trace_; }  // Tcl's errorInfo, when known

private:
    std::string trace_;
};

// Arguments of a C++ command: the words after the command name.
using CommandArgs = std::vector<Obj>;
using CommandFn = std::function<void(const CommandArgs&)>;

// Runs once per process, before the first interpreter: sets up Tcl's
// encodings and library search, and on Linux the fontconfig rule that puts
// the colour emoji font after the text font.
void initialise_toolkit(const char* argv0);

class Interp {
public:
    Interp();  // creates the interpreter and loads Tk (the root window ".")
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    Tcl_Interp* raw() const { return interp_; }

    Obj call(const std::vector<Obj>& words);
    template <typename... Words>
    Obj operator()(Words&&... words) {
        return call(std::vector<Obj>{Obj(std::forward<Words>(words))...});
    }

    // Registers fn as a new Tcl command and returns its name. When `owner`
    // names a widget, the command is deleted (and fn freed) once that widget
    // is destroyed.
    Obj command(CommandFn fn, const std::string& owner = {});

    bool root_exists() const;
    // Reads the parts of Tk's script library that Tk_Init left unread (the
    // themed widgets and the bindings of widgets the launcher does not use);
    // the toolkit's own dialogs need them. Once; later calls do nothing.
    void load_deferred_scripts();
    // Number of C++ commands alive (for leak checks).
    static std::size_t live_commands();

private:
    // Debug builds stop at once when Tcl is called from another thread than
    // the one that created the interpreter.
    void check_thread() const;
    Tcl_Interp* interp_ = nullptr;
    std::thread::id owner_ = std::this_thread::get_id();
    unsigned long long next_command_ = 0;
    std::vector<std::vector<Obj>> deferred_scripts_;  // `source` calls still to make
};

// Writes an error that escaped an event handler to standard error.
void report_handler_error(const std::string& what);

}  // namespace velmora::ui::tk
