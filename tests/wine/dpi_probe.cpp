// The launcher's window on Windows at the display's scaling, for Wine with
// LogPixels set (scripts/windows/test-wine.sh, step "dpi"): takes the DPI
// from the Windows platform as the launcher does, builds the main window
// (the backend out of reach) and the update dialog of both kinds over it,
// and prints
//   dpi {n}
//   window {width}x{height}
//   dialog {optional|mandatory} {width}x{height}
//   {one line per widget that is not wholly visible}
//   faults {n}
// Ends with status 0 when every widget was wholly visible.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/standard_streams.hpp"
#include "core/diagnostic_sink.hpp"
#include "launcher/update/auto_updater.hpp"
#include "launcher/backend/backend_config.hpp"
#include "platform/platform.hpp"
#include "support/display_scaling.hpp"
#include "ui/app/main_window.hpp"
#include "ui/tk/dialogs.hpp"
#include "ui/tk/handoff.hpp"
#include "ui/update/update_dialog.hpp"

namespace {

using namespace velmora;

std::string size_of(ui::tk::Interp& interp, const std::string& window) {
    return interp("winfo", "width", window).str() + "x" + interp("winfo", "height", window).str();
}

// Runs the event loop a while, so the windows are mapped and laid out.
void settle(ui::tk::Interp& interp) {
    for (int i = 0; i < 50; ++i) {
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
        }
        Tcl_Sleep(20);
    }
    interp("update", "idletasks");
}

std::size_t report(const std::vector<std::string>& faults) {
    for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());
    return faults.size();
}

std::size_t check_dialog(ui::tk::Interp& interp, const ui::UpdateDialogHost& host, bool mandatory) {
    launcher::UpdateInfo info;
    info.version = "v1.2.0";
    info.download_url = "http://127.0.0.1:9/Velmora_Launcher.exe";
    info.release_notes = "• Yeni harita bölgeleri\n• Daha hızlı mağaza\n• Gece trafiği ve Kestrava Şehir Merkezi";
    info.is_mandatory = mandatory;
    auto updater = std::make_shared<launcher::AutoUpdater>(host.context.platform, host.context.backend, "v1.1.0");
    auto dialog = ui::LauncherUpdateModal::open(host, ui::tk::Widget::root(interp), updater, info, "v1.1.0");
    settle(interp);
    const std::string window = dialog->path(ui::LauncherUpdateModal::Part::window);
    std::printf("dialog %s %s\n", mandatory ? "mandatory" : "optional", size_of(interp, window).c_str());
    const std::size_t faults = report(testing::not_wholly_visible(interp, window));
    interp("destroy", window);
    return faults;
}

}  // namespace

int main(int, char** argv) {
    std::unique_ptr<platform::Platform> os = platform::make_native_platform();
    std::printf("dpi %d\n", os->display_dpi().value_or(0));
    launcher::BackendConfig backend = launcher::load_backend_config(*os);
    backend.api_base_url = backend.site_url = "http://127.0.0.1:9";
    backend.rest_url = "http://127.0.0.1:9/rest/v1";
    ui::tk::initialise_toolkit(argv[0]);
    auto* interp = new ui::tk::Interp();  // lives until the process ends, as in the launcher
    auto* dialogs = new ui::tk::TkDialogs(*interp, *os);
    const std::string config = os->temp_folder() + "\\velmora_dpi_probe.json";
    auto* window = new ui::VelmoraLauncher(*interp, {*os, backend, *dialogs, platform::standard_output(), config});
    settle(*interp);
    std::printf("window %s\n", size_of(*interp, ".").c_str());
    std::size_t faults = report(testing::not_wholly_visible(*interp, "."));
    const ui::UpdateDialogHost host{*interp,
                                    {*os, backend, *dialogs, platform::standard_output(), config},
                                    ui::tk::HandOff(*interp)};
    for (bool mandatory : {false, true}) faults += check_dialog(*interp, host, mandatory);
    std::printf("faults %zu\n", faults);
    std::fflush(stdout);
    (void)window;
    os->exit_process(faults == 0 ? 0 : 1);
}
