/*
 * Builds the launcher window for each test on an in-memory platform with a backend whose fetches
 * fail at once, and offers helpers that wait for drawing and read the layout. Platform, backend
 * and output sink outlive the window, while the window itself is destroyed in TearDown before the
 * base class cleans up.
 */
#include "launcher_fixture.hpp"

#include "closed_backend.hpp"

namespace velmora::testing {

std::vector<std::shared_ptr<void>>& LauncherWindowTest::kept_list() {
    static auto* kept = new std::vector<std::shared_ptr<void>>();  // never freed, so it stays reachable
    return *kept;
}

LauncherWindowTest::LauncherWindowTest()
    : platform(kept_for_the_program<MemoryPlatform>()),
      backend(kept_for_the_program<launcher::BackendConfig>()),
      out(kept_for_the_program<LockedSink>()) {}

void LauncherWindowTest::SetUp() {
    TkTest::SetUp();
    // A base set-up that skips the test does not end this function, so it has to return by itself.
    if (IsSkipped()) return;
    add_settings_folder();
    point_at_closed_port(*backend);  // every fetch fails fast
}

// The backend stays the same object, so changes a test made to it still hold.
void LauncherWindowTest::start_afresh() {
    platform = kept_for_the_program<MemoryPlatform>();
    out = kept_for_the_program<LockedSink>();
    add_settings_folder();
}

void LauncherWindowTest::add_settings_folder() {
    platform->set_env("APPDATA", kAppData);
    platform->add_folder(std::string(kAppData) + "\\Velmora");
}

void LauncherWindowTest::TearDown() {
    launcher_.reset();
    TkTest::TearDown();
}

LauncherTestAccess LauncherWindowTest::make_launcher(platform::Platform& os, ui::tk::Dialogs& answers,
                                                    const std::string& config_file) {
    // The new window is built before the assignment destroys a previous one, so both exist for a
    // moment.
    launcher_ = std::make_unique<ui::VelmoraLauncher>(tk(),
                                                      ui::LauncherContext{os, *backend, answers, *out, config_file});
    return window();
}

bool LauncherWindowTest::library_drawn() {
    const auto shown = window().views_container().children();
    return !shown.empty() && class_of(shown.front()) == "Frame";
}

bool LauncherWindowTest::wait_for_library_draw() {
    // The condition is checked while events are pumped, as the fetched result can only be drawn
    // from the event loop.
    if (!pump_until([&] { return library_drawn(); })) return false;
    tk()("update");  // the cards of a long list follow in slices
    return true;
}

std::vector<std::string> LauncherWindowTest::packed(const std::string& path) {
    // The content area stacks the views' parts in packing order of its own.
    if (launcher_ && path == window().views_container().path()) return window().content().parts();
    std::vector<std::string> slaves;
    for (const auto& slave : tk()("pack", "slaves", path).elements()) slaves.push_back(slave.str());
    return slaves;
}

std::string LauncherWindowTest::pack_option(const std::string& path, const char* option) {
    // Parts of the content area are not managed by pack, so their placement is asked from the
    // content object instead.
    if (launcher_ && call({"winfo", "manager", path}) != "pack") {
        return window().content().placement_option(path, option);
    }
    const auto info = tk()("pack", "info", path).elements();
    // The list alternates names and values: in "-in .a -side left", -side is found at index 2 and
    // left returned from index 3.
    for (std::size_t i = 0; i + 1 < info.size(); i += 2)
        if (info[i].str() == option) return info[i + 1].str();
    return "<unset>";
}

}  // namespace velmora::testing
