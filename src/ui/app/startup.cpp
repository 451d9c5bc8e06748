#include "platform/standard_streams.hpp"
#include "ui/app/startup.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/diagnostic_line.hpp"
#include "launcher/backend/backend_config.hpp"
#include "launcher/log/log_file.hpp"
#include "net/proxy.hpp"
#include "launcher/user_folders.hpp"
#include "platform/platform.hpp"
#include "ui/app/main_window.hpp"
#include "ui/app/single_instance.hpp"
#include "ui/app/startup_trace.hpp"
#include "ui/tk/dialogs.hpp"
#include "ui/tk/interp.hpp"

namespace velmora::ui {
namespace {

std::string type_name(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && readable) ? readable : mangled;
    std::free(readable);
    return name;
}

// Shows the error box on a fresh interpreter (the launcher's may be broken or
// gone); prints the text when no box can be shown either.
void show_error_box(const std::string& diagnostic, platform::Platform& platform) {
    const std::string text = std::string(ERROR_BOX_INTRO) + "\n\n" + diagnostic;
    try {
        tk::Interp box;
        box("wm", "withdraw", ".");
        tk::TkDialogs(box, platform).show_error(ERROR_BOX_TITLE, text, "");
    } catch (const std::exception&) {
        platform::standard_output().write(core::diagnostic_lines(diagnostic));
    }
}

// Lives until the process ends: the copy of the standard streams and the
// exit step refer to it.
void start_log(platform::Platform& platform, const launcher::BackendConfig& backend) {
    launcher::LogFile::Options options;
    options.secret = backend.rest_key;
    options.failures = &platform::standard_error();
    auto* log = new launcher::LogFile(platform, launcher::log_folder(platform), std::move(options));
    log->write("Session start: Velmora Launcher " + std::string(launcher::CURRENT_LAUNCHER_VERSION) + ", process " +
               std::to_string(platform.process_id()) + "\n");
    platform::copy_standard_streams_to(log);
    platform.before_exit([log] {
        platform::copy_standard_streams_to(nullptr);
        log->stop();
    });
}

}  // namespace

std::string describe_error(const std::exception& error) {
    std::string text;
    if (const auto* tcl = dynamic_cast<const tk::TclError*>(&error); tcl && !tcl->trace().empty())
        text = "Traceback:\n" + tcl->trace() + "\n";
    return text + type_name(error) + ": " + error.what();
}

int run_launcher(const char* argv0) {
    std::unique_ptr<platform::Platform> platform = platform::make_native_platform();
    const StartupTrace trace(platform->environment(STARTUP_TRACE_VARIABLE).has_value());
    trace.mark("main");

    // The log: every diagnostic line from here on also goes to the log file,
    // written by its own thread, which ends (its last lines written) when
    // the process ends through exit_process.
    const launcher::BackendConfig backend = launcher::load_backend_config(*platform);
    start_log(*platform, backend);
    // Requests take the system's proxy (Windows' settings; elsewhere the
    // environment's, as libcurl reads it), and the proxy in use is reported.
    net::use_system_proxies(platform.get(), &platform::standard_output());

    // Step 1: the identity the taskbar groups our windows under; failure is harmless.
    platform->set_app_user_model_id(APP_USER_MODEL_ID);
    // One launcher at a time: a second start brings the first one's window
    // to the front and ends here.
    const InstanceStart instance = claim_launcher_instance(*platform, platform::standard_output());
    if (instance.outcome == InstanceStart::Outcome::handed_over) platform->exit_process(0);
    trace.mark("claimed");

    // Step 2: the settings folder, before any window (with a former
    // settings file taken over where the host had one elsewhere).
    const std::string config_file = launcher::prepare_settings_file(*platform, platform::standard_output());

    // libcurl and its TLS library are set up by the first request, on the
    // worker thread of the first fetch, not before the window is shown.
    tk::initialise_toolkit(argv0);
    trace.mark("toolkit");

    // Step 3: root window, main window, event loop.
    tk::Interp* interp = nullptr;
    try {
        // Both live until the process ends: background threads may still
        // refer to them, so nothing here is ever destroyed.
        interp = new tk::Interp();
        trace.mark("tk-init");
        trace.mark_first_map(*interp);
        auto* dialogs = new tk::TkDialogs(*interp, *platform);
        auto* launcher =
            new VelmoraLauncher(*interp, LauncherContext{*platform, backend, *dialogs, platform::standard_output(), config_file});
        launcher->answer_show_requests(instance.claim);
        trace.mark("built");
        trace.mark_first_library_render(*interp, *launcher);
        Tk_MainLoop();
    } catch (const std::exception& error) {
        // Step 4: one error box, then the end. A half-built window goes
        // first, so the box is not hidden behind it.
        try {
            if (interp && interp->root_exists()) (*interp)("destroy", ".");
        } catch (const std::exception&) {
            // the box is shown all the same
        }
        show_error_box(describe_error(error), *platform);
        platform->exit_process(1);
    }
    // The window is closed: end now, abandoning any background work.
    platform->exit_process(0);
    return 0;  // not reached
}

}  // namespace velmora::ui
