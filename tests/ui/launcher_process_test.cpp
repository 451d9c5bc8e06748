// The whole program as a child process on the test's display.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/demo_fixture.hpp"
#include "support/loopback_proxy.hpp"
#include "support/scoped_env.hpp"
#include "support/x11_windows.hpp"

namespace velmora::testing {
namespace {

const char* const kTitle = "Velmora • Kestrava Harita Modu Başlatıcı";

// An X display of its own, at `dpi` dots per inch (an Xvfb started with
// -dpi, as a desktop scaled to that resolution is), while it lives.
class OwnDisplay {
public:
    explicit OwnDisplay(int dpi)
        : server_("/usr/bin/Xvfb",
                  {"-displayfd", "1", "-screen", "0", "2560x1600x24", "-dpi", std::to_string(dpi), "-nolisten", "tcp",
                   "-noreset"},
                  {}) {
        // The server writes its display number once it takes connections.
        for (int i = 0; i < 200 && name_.empty(); ++i) {
            const std::string out = server_.stdout_text();
            if (out.find('\n') != std::string::npos)
                name_ = ":" + out.substr(0, out.find('\n'));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~OwnDisplay() {
        ::kill(server_.pid(), SIGTERM);  // it removes its lock and socket
        server_.wait(std::chrono::seconds(5));
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    const std::string& name() const { return name_; }  // empty: it did not start

private:
    ChildProcess server_;
    std::string name_;
};

class LauncherProcess : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::filesystem::temp_directory_path() / ("velmora-home-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    // The launcher as a Linux desktop starts it: no drive mapping, no
    // APPDATA, the XDG folders at their defaults under the test's home, and
    // a runtime folder of the test's own (where the one-launcher lock lives).
    std::map<std::string, std::optional<std::string>> desktop_environment(
        std::map<std::string, std::optional<std::string>> more) const {
        more.insert({{"HOME", home.string()},
                     {"XDG_RUNTIME_DIR", (home / "run").string()},
                     {"APPDATA", std::nullopt},
                     {"VELMORA_DRIVE_ROOT", std::nullopt},
                     {"XDG_CONFIG_HOME", std::nullopt},
                     {"XDG_DATA_HOME", std::nullopt},
                     {"XDG_CACHE_HOME", std::nullopt},
                     {"XDG_STATE_HOME", std::nullopt}});
        return more;
    }
    std::filesystem::path home;
};

TEST_F(LauncherProcess, ClosingDuringBackgroundFetchesEndsAtOnceWithStatusZero) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    SilentServer server;  // the library fetch and the update check hang on it
    const std::string api = "http://127.0.0.1:" + std::to_string(server.port());
    ChildProcess launcher(VELMORA_LAUNCHER_EXE, {},
                          desktop_environment({{"VELMORA_API_URL", api}}));
    ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << launcher.stderr_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the fetches are under way
    ASSERT_TRUE(close_window(kTitle));
    const auto status = launcher.wait(std::chrono::seconds(3));
    ASSERT_TRUE(status.has_value()) << "the launcher did not end after its window was closed";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(launcher.stderr_text(), "");
    EXPECT_EQ(launcher.stdout_text(), "");  // the abandoned fetches report nothing
    // Start-up created the settings folder where Linux programs keep theirs
    // and wrote no settings file.
    EXPECT_TRUE(std::filesystem::is_directory(home / ".config" / "Velmora"));
    EXPECT_FALSE(std::filesystem::exists(home / ".config" / "Velmora" / "launcher_config.json"));
    EXPECT_FALSE(std::filesystem::exists(home / "Velmora"));
}

// What a hostile local user can put in the settings file's place: a FIFO
// that nobody writes, a link to /dev/zero, a 500 MB (sparse) file. Each
// counts as unreadable: the window comes with the default settings, and the
// thing planted stays as it was.
TEST_F(LauncherProcess, ASettingsFileThatIsNoFileOrHugeStillGivesTheWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    namespace fs = std::filesystem;
    const fs::path config = home / ".config" / "Velmora" / "launcher_config.json";
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", config); }},
        {"a 500 MB file", [&] {
             std::ofstream(config) << R"({"custom_game_dir": "/"})";
             fs::resize_file(config, 500'000'000);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home / ".config" / "Velmora");
        fs::create_directories(home / ".config" / "Velmora");
        c.plant();
        const auto kind = fs::symlink_status(config).type();
        ChildProcess launcher(VELMORA_LAUNCHER_EXE, {},
                              desktop_environment({{"VELMORA_API_URL", "http://127.0.0.1:9"}}));
        ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << launcher.stderr_text();
        ASSERT_TRUE(close_window(kTitle));
        const auto status = launcher.wait(std::chrono::seconds(5));
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(launcher.stderr_text(), "");
        EXPECT_EQ(fs::symlink_status(config).type(), kind);  // untouched
    }
}

TEST_F(LauncherProcess, StartFailureWithoutADisplayPrintsTheDiagnosticAndEnds) {
    ChildProcess launcher(VELMORA_LAUNCHER_EXE, {},
                          {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"HOME", home.string()},
                           {"VELMORA_API_URL", "http://127.0.0.1:9"}});
    const auto status = launcher.wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    const std::string out = launcher.stdout_text();
    EXPECT_NE(out.find("velmora::ui::tk::TclError: "), std::string::npos) << out;
    EXPECT_NE(out.find("display"), std::string::npos) << out;
}

// A settings file that an earlier launcher wrote in ~/Velmora is taken over
// at the first start: the saved game folder holds, and the file now lives in
// ~/.config/Velmora.
TEST_F(LauncherProcess, AFormerSettingsFileIsPickedUpOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    namespace fs = std::filesystem;
    const fs::path game = home / "Oyunlar" / "The Bus";
    fs::create_directories(game);
    fs::create_directories(home / "Velmora");
    const std::string former = "{\r\n  \"custom_game_dir\": \"" + game.string() + "\"\r\n}";
    std::ofstream(home / "Velmora" / "launcher_config.json", std::ios::binary) << former;

    ChildProcess launcher(VELMORA_LAUNCHER_EXE, {}, desktop_environment({{"VELMORA_API_URL", "http://127.0.0.1:9"}}));
    ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << launcher.stderr_text();
    ASSERT_TRUE(close_window(kTitle));
    ASSERT_TRUE(launcher.wait(std::chrono::seconds(5)).has_value());
    EXPECT_EQ(launcher.stderr_text(), "");

    std::ifstream moved(home / ".config" / "Velmora" / "launcher_config.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), former);
    // The saved folder was used: its mods folder was prepared.
    EXPECT_TRUE(fs::is_directory(game / "TheBus" / "Content" / "Paks" / "~mods"));
}

// One launcher at a time: a second start brings the first one's window to
// the front (here from under a window that covers it) and ends at once with
// status 0, showing no window of its own.
TEST_F(LauncherProcess, ASecondStartRaisesTheFirstAndEnds) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const auto environment = desktop_environment({{"VELMORA_API_URL", "http://127.0.0.1:9"}});
    ChildProcess first(VELMORA_LAUNCHER_EXE, {}, environment);
    ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << first.stderr_text();
    CoveringWindow cover;
    ASSERT_TRUE(cover.open());
    ASSERT_FALSE(is_on_top(kTitle));

    const auto started = std::chrono::steady_clock::now();
    ChildProcess second(VELMORA_LAUNCHER_EXE, {}, environment);
    const auto status = second.wait(std::chrono::seconds(2));
    ASSERT_TRUE(status.has_value()) << "the second launcher still runs after 2 s";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(second.stdout_text(), "");
    EXPECT_EQ(second.stderr_text(), "");
    const auto raised = [&] {
        for (int i = 0; i < 40 && !is_on_top(kTitle); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return is_on_top(kTitle);
    };
    EXPECT_TRUE(raised()) << "the first launcher's window was not raised";
    std::printf("second start ended %.2f s after it began\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

    // Once the first has ended, a start opens its own window again.
    ASSERT_TRUE(close_window(kTitle));
    ASSERT_TRUE(first.wait(std::chrono::seconds(5)).has_value());
    ChildProcess third(VELMORA_LAUNCHER_EXE, {}, environment);
    ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << third.stderr_text();
    ASSERT_TRUE(close_window(kTitle));
    EXPECT_EQ(third.wait(std::chrono::seconds(5)), 0);
}

// Tk on X11 takes its scaling from the X server's resolution, and the
// layout follows it: on a 144-dpi display the window is 1.5 times as large
// as on a 96-dpi one.
TEST_F(LauncherProcess, TheWindowFollowsTheDisplaysResolution) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        OwnDisplay display(dpi);
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        ScopedEnv env;
        env.set("DISPLAY", display.name());  // where the window is looked for
        ChildProcess launcher(VELMORA_LAUNCHER_EXE, {},
                              desktop_environment(
                                  {{"VELMORA_API_URL", "http://127.0.0.1:9"}, {"DISPLAY", display.name()}}));
        ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << launcher.stderr_text();
        const auto size = window_size(kTitle);
        ASSERT_TRUE(size.has_value());
        EXPECT_NEAR(size->first, 1060 * dpi / 96, 1);
        EXPECT_NEAR(size->second, 680 * dpi / 96, 1);
        ASSERT_TRUE(close_window(kTitle));
        EXPECT_EQ(launcher.wait(std::chrono::seconds(5)), 0);
        EXPECT_EQ(launcher.stderr_text(), "");
    }
}

// A launcher that was killed leaves its lock file and its socket behind;
// neither keeps the next start from opening its window.
TEST_F(LauncherProcess, AKilledLaunchersLeftoversDoNotBlockTheNextStart) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const auto environment = desktop_environment({{"VELMORA_API_URL", "http://127.0.0.1:9"}});
    {
        ChildProcess crashed(VELMORA_LAUNCHER_EXE, {}, environment);
        ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << crashed.stderr_text();
        ::kill(crashed.pid(), SIGKILL);
        ASSERT_TRUE(crashed.wait(std::chrono::seconds(5)).has_value());
    }
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home / "run")) leftovers += entry.exists();
    EXPECT_EQ(leftovers, 2u);  // the lock file and the socket

    ChildProcess next(VELMORA_LAUNCHER_EXE, {}, environment);
    ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << next.stderr_text();
    ASSERT_TRUE(close_window(kTitle));
    EXPECT_EQ(next.wait(std::chrono::seconds(5)), 0);
    EXPECT_EQ(next.stderr_text(), "");
}

// The replacement script starts the new launcher as the old one ends: a
// start that carries the script's marker waits for the old claim to go
// instead of handing over to the launcher on its way out.
TEST_F(LauncherProcess, TheReplacementsStartWaitsForTheOldLauncherToEnd) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const auto environment = desktop_environment({{"VELMORA_API_URL", "http://127.0.0.1:9"}});
    ChildProcess old_launcher(VELMORA_LAUNCHER_EXE, {}, environment);
    ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << old_launcher.stderr_text();

    auto replacement_environment = environment;
    replacement_environment["VELMORA_UPDATE_MARKER"] = "Velmora_Launcher_updater_1.ok";
    ChildProcess new_launcher(VELMORA_LAUNCHER_EXE, {}, replacement_environment);
    EXPECT_FALSE(new_launcher.wait(std::chrono::milliseconds(700)).has_value()) << "it handed over and ended";
    ASSERT_TRUE(close_window(kTitle));
    ASSERT_TRUE(old_launcher.wait(std::chrono::seconds(5)).has_value());
    ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << new_launcher.stderr_text();
    ASSERT_TRUE(close_window(kTitle));
    EXPECT_EQ(new_launcher.wait(std::chrono::seconds(5)), 0);
}

// A session on a Linux desktop behind the proxy of its environment: every
// request the backend sees came through the proxy, and the session's
// diagnostic lines are in the log (~/.local/state/velmora/logs), stamped,
// without the REST key, once the launcher has ended.
TEST_F(LauncherProcess, ASessionGoesThroughTheEnvironmentsProxyAndIntoTheLog) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    DemoBackend demo;
    demo.fail_with_status("/api/launcher/library", 500, "<html>sunucu hatası</html>", "text/html");
    LoopbackProxy proxy;
    ChildProcess launcher(VELMORA_LAUNCHER_EXE, {},
                          desktop_environment({{"VELMORA_API_URL", demo.base_url()},
                                               {"VELMORA_SUPABASE_KEY", TEST_REST_KEY},
                                               {"http_proxy", proxy.address()},
                                               {"https_proxy", proxy.address()},
                                               {"HTTP_PROXY", std::nullopt},
                                               {"HTTPS_PROXY", std::nullopt},
                                               {"ALL_PROXY", std::nullopt},
                                               {"all_proxy", std::nullopt},
                                               {"NO_PROXY", std::nullopt},
                                               {"no_proxy", std::nullopt}}));
    ASSERT_TRUE(wait_for_window(kTitle, std::chrono::seconds(20))) << launcher.stderr_text();
    // The library and the version check, both asked at start.
    const auto asked = [&](const std::string& path) {
        for (const auto& r : demo.server().requests())
            if (r.path == path) return true;
        return false;
    };
    for (int i = 0; i < 200 && !(asked("/api/launcher/library") && asked("/api/launcher/version")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(asked("/api/launcher/library") && asked("/api/launcher/version"));
    for (int i = 0; i < 200 && launcher.stdout_text().find("Library fetch error") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(close_window(kTitle));
    const auto status = launcher.wait(std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);

    const std::vector<std::string> through = proxy.requests();
    for (const auto& r : demo.server().requests()) {
        const std::string seen = r.method + " " + demo.base_url() + r.path;
        EXPECT_TRUE(std::any_of(through.begin(), through.end(),
                                [&](const std::string& p) { return p.rfind(seen, 0) == 0; }))
            << seen << " did not come through the proxy";
    }

    std::ifstream file(home / ".local" / "state" / "velmora" / "logs" / "velmora.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Z Session start: Velmora Launcher v"), std::string::npos) << log;
    EXPECT_NE(log.find("Z Library fetch error: "), std::string::npos) << log;
    EXPECT_EQ(log.find(TEST_REST_KEY), std::string::npos);
    // Every line of standard output is in the log.
    const std::string printed = launcher.stdout_text();
    for (std::size_t at = 0; at < printed.size();) {
        const std::size_t end = printed.find('\n', at);
        EXPECT_NE(log.find(printed.substr(at, end - at)), std::string::npos) << printed.substr(at, end - at);
        at = end == std::string::npos ? printed.size() : end + 1;
    }
}

}  // namespace
}  // namespace velmora::testing
