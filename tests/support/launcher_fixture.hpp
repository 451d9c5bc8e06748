// The launcher window on the in-memory platform, for the UI tests: APPDATA
// and the settings folder exist, the start-up fetches go to the discard port
// (tests point `backend` at a demo backend to serve them), and the questions
// are answered by ScriptedDialogs.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launcher/backend/backend_config.hpp"
#include "support/locked_sink.hpp"
#include "support/memory_platform.hpp"
#include "support/tk_fixture.hpp"
// After GoogleTest: Tk's X11 headers define None and Bool.
#include "support/launcher_access.hpp"
#include "ui/app/main_window.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::testing {

class LauncherWindowTest : public TkTest {
protected:
    static constexpr const char* kAppData = "C:\\Users\\Oyuncu\\AppData\\Roaming";
    static constexpr const char* kConfig = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\launcher_config.json";

    LauncherWindowTest();
    void SetUp() override;
    void TearDown() override;  // the window goes before the test's windows

    // Builds the window into launcher_; nothing is pumped.
    LauncherTestAccess make_launcher(platform::Platform& os, ui::tk::Dialogs& answers, const std::string& config_file);
    LauncherTestAccess make_launcher() { return make_launcher(*platform, dialogs, kConfig); }
    // The window built last, as tests reach inside it.
    LauncherTestAccess window() { return LauncherTestAccess(*launcher_); }
    // The library view is drawn once the content area starts with its header
    // frame instead of the loading line.
    bool library_drawn();
    // Waits until the start-up library fetch has been drawn, so that its late
    // result cannot replace a view the test opens; false on time-out.
    bool wait_for_library_draw();

    std::string cget(const std::string& path, const char* option) { return call({path, "cget", option}); }
    std::string class_of(const std::string& path) { return call({"winfo", "class", path}); }
    std::vector<std::string> children(const std::string& path) { return ui::tk::Widget(&tk(), path).children(); }
    // The packed slaves of a widget, in packing order; for the content area,
    // the parts it stacks.
    std::vector<std::string> packed(const std::string& path);
    // One packing option of a widget, or "<unset>" when it is not packed; a
    // part of the content area reports its placement in the packer's terms.
    std::string pack_option(const std::string& path, const char* option);
    std::string pack_option(const ui::tk::Widget& w, const char* option) { return pack_option(w.path(), option); }

    // A new platform (APPDATA and the settings folder set up) and a new
    // diagnostics stream, for a test that starts over within itself; the old
    // ones stay alive for the threads that may still use them.
    void start_afresh();

    // A new T that lives until the program ends, held by a list that is
    // never freed (so it stays reachable and no leak is reported): a fetch
    // thread can outlive its window and still use the platform, its copy of
    // the backend configuration and the diagnostics stream.
    template <class T, class... Args>
    static T* kept_for_the_program(Args&&... args) {
        auto object = std::make_shared<T>(std::forward<Args>(args)...);
        kept_list().push_back(object);
        return object.get();
    }

    MemoryPlatform* platform;
    launcher::BackendConfig* backend;
    LockedSink* out;
    ScriptedDialogs dialogs;
    std::unique_ptr<ui::VelmoraLauncher> launcher_;

private:
    static std::vector<std::shared_ptr<void>>& kept_list();
    void add_settings_folder();
};

}  // namespace velmora::testing
