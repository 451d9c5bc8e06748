// The whole program as a child process on the test's display.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/x11_windows.hpp"

namespace velmora::testing {
namespace {

const char* const kTitle = "Velmora • Kestrava Harita Modu Başlatıcı";

class LauncherProcess : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::filesystem::temp_directory_path() / ("velmora-home-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    // The launcher as a Linux desktop starts it: no drive mapping, no
    // APPDATA, the XDG folders at their defaults under the test's home.
    std::map<std::string, std::optional<std::string>> desktop_environment(
        std::map<std::string, std::optional<std::string>> more) const {
        more.insert({{"HOME", home.string()},
                     {"APPDATA", std::nullopt},
                     {"VELMORA_DRIVE_ROOT", std::nullopt},
                     {"XDG_CONFIG_HOME", std::nullopt},
                     {"XDG_DATA_HOME", std::nullopt},
                     {"XDG_CACHE_HOME", std::nullopt}});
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

}  // namespace
}  // namespace velmora::testing
