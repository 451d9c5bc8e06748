// Where the launcher keeps its settings: the Windows rules unchanged, the
// XDG rules on a Linux desktop, and the one-time take-over of a settings
// file an earlier launcher left in ~/Velmora (on the real file system).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "launcher/user_folders.hpp"
#include "platform/posix/posix_platform.hpp"
#include "support/memory_platform.hpp"
#include "support/scoped_env.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFolderTest, WindowsRulesAndXdgRules) {
    const struct {
        const char* name;
        core::PathStyle style;
        std::optional<std::string> appdata, config_home;
        std::string expected;
        // Empty where no earlier file is to be looked for: on Windows, and on any host where
        // APPDATA is set. Otherwise it hangs on the home folder alone, so XDG_CONFIG_HOME moves
        // the new folder but not this path.
        std::optional<std::string> former;
    } cases[] = {
        {"windows, APPDATA", core::PathStyle::windows, "C:\\Users\\Oyuncu\\AppData\\Roaming", std::nullopt,
         "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora", std::nullopt},
        {"windows, no APPDATA", core::PathStyle::windows, std::nullopt, "/ignored", "C:\\Users\\Oyuncu\\Velmora",
         std::nullopt},
        {"linux, APPDATA wins", core::PathStyle::posix, "/tmp/appdata", "/home/deck/conf", "/tmp/appdata/Velmora",
         std::nullopt},
        {"linux, default", core::PathStyle::posix, std::nullopt, std::nullopt, "/home/deck/.config/Velmora",
         "/home/deck/Velmora/launcher_config.json"},
        {"linux, XDG_CONFIG_HOME", core::PathStyle::posix, std::nullopt, "/home/deck/Ayarlar Ş/",
         "/home/deck/Ayarlar Ş/Velmora", "/home/deck/Velmora/launcher_config.json"},
        {"linux, relative XDG_CONFIG_HOME is ignored", core::PathStyle::posix, std::nullopt, "ayarlar",
         "/home/deck/.config/Velmora", "/home/deck/Velmora/launcher_config.json"},
        {"linux, empty XDG_CONFIG_HOME is ignored", core::PathStyle::posix, std::nullopt, "",
         "/home/deck/.config/Velmora", "/home/deck/Velmora/launcher_config.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform for each row, so that variables set by one row cannot leak into the next.
        MemoryPlatform os;
        os.style = c.style;
        // The Windows rows keep the home folder MemoryPlatform starts with, which is where the
        // expected C:\Users\Oyuncu comes from when APPDATA is unset.
        if (c.style == core::PathStyle::posix) os.home = "/home/deck";
        if (c.appdata) os.set_env("APPDATA", *c.appdata);
        // Set only when the row has a value: nullopt leaves the variable unset while "" sets it to
        // nothing, and both must lead to ~/.config. A trailing slash in the value must not be
        // doubled in the result.
        if (c.config_home) os.set_env("XDG_CONFIG_HOME", *c.config_home);
        EXPECT_EQ(launcher::settings_folder(os), c.expected);
        EXPECT_EQ(launcher::former_settings_file(os), c.former);
    }
}

// The folder name differs by branch: under APPDATA or the Windows home it is "Velmora" with logs
// inside, under the XDG state folder it is lower-case "velmora". On a case-sensitive file system
// these are two different folders.
TEST(LogFolderTest, BesideTheSettingsOnWindowsAndInTheXdgStateFolderOnLinux) {
    const struct {
        const char* name;
        core::PathStyle style;
        std::optional<std::string> appdata, state_home;
        std::string expected;
    } cases[] = {
        {"windows, APPDATA", core::PathStyle::windows, "C:\\Users\\Oyuncu\\AppData\\Roaming", std::nullopt,
         "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\logs"},
        {"windows, no APPDATA", core::PathStyle::windows, std::nullopt, "/ignored", "C:\\Users\\Oyuncu\\Velmora\\logs"},
        {"linux, default", core::PathStyle::posix, std::nullopt, std::nullopt, "/home/deck/.local/state/velmora/logs"},
        {"linux, XDG_STATE_HOME", core::PathStyle::posix, std::nullopt, "/home/deck/Durum Ş!/",
         "/home/deck/Durum Ş!/velmora/logs"},
        {"linux, relative XDG_STATE_HOME is ignored", core::PathStyle::posix, std::nullopt, "durum",
         "/home/deck/.local/state/velmora/logs"},
        {"linux, APPDATA wins as for the settings", core::PathStyle::posix, "/tmp/appdata", "/home/deck/durum",
         "/tmp/appdata/Velmora/logs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPlatform os;
        os.style = c.style;
        if (c.style == core::PathStyle::posix) os.home = "/home/deck";
        if (c.appdata) os.set_env("APPDATA", *c.appdata);
        if (c.state_home) os.set_env("XDG_STATE_HOME", *c.state_home);
        // As with the settings, APPDATA is looked at first, and a relative XDG_STATE_HOME counts
        // as unset: "durum" gives the default below ~/.local/state and not a folder below the
        // working directory.
        EXPECT_EQ(launcher::log_folder(os), c.expected);
    }
}

// The window icon: beside the executable, and on a Linux desktop in the
// installed share/velmora folder when it is not beside it.
TEST(ResourcePathTest, BesideTheExecutableElseInstalled) {
    MemoryPlatform windows;
    // No file was added to this platform, yet a path comes back. The result says where the file
    // belongs, not that it exists.
    EXPECT_EQ(launcher::resource_path(windows, "app_icon.png"), "C:\\Program Files\\Velmora\\app_icon.png");

    MemoryPlatform installed;
    installed.style = core::PathStyle::posix;
    installed.executable = "/usr/bin/velmora-launcher";
    EXPECT_EQ(launcher::resource_path(installed, "app_icon.png"), "/usr/share/velmora/app_icon.png");
    // The same platform answers differently once the file is there, so its presence has to be
    // looked up on each call and not remembered.
    installed.add_file("/usr/bin/app_icon.png", "PNG");
    EXPECT_EQ(launcher::resource_path(installed, "app_icon.png"), "/usr/bin/app_icon.png");
}

// Gives each test its own temporary home folder on the real file system, so the launcher's
// functions never touch the settings of the user running the tests.
class SettingsMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer; the string then
        // holds the name of the folder it made.
        std::string pattern = (fs::temp_directory_path() / "velmora-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Assigned only after mkdtemp succeeded. GoogleTest runs TearDown even when SetUp fails,
        // and home is then still an empty path with nothing to remove.
        home = pattern;
        env.set("HOME", home.string());
        // Both are cleared because a value from the host would redirect the files: APPDATA wins
        // over the other rules, and XDG_CONFIG_HOME replaces ~/.config.
        env.set("APPDATA", std::nullopt);
        env.set("XDG_CONFIG_HOME", std::nullopt);
    }
    void TearDown() override { fs::remove_all(home); }

    // Binary mode keeps CR LF as it is on disk. A file that cannot be opened reads as an empty
    // string, not as an error.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path home;
    ScopedEnv env;
    // Built before SetUp changes HOME, so the tests depend on the environment being read at call
    // time and not when the platform is created.
    platform::PosixPlatform os = platform::PosixPlatform::with_host_paths();
    TextSink out;
};

TEST_F(SettingsMoveTest, AFormerSettingsFileIsTakenOverOnce) {
    // CR LF line ends and a non-ASCII letter show that the file is copied byte for byte; parsing
    // and writing it again could change either.
    const std::string former = "{\r\n  \"custom_game_dir\": \"/run/media/deck/Oyun Kartı/The Bus\"\r\n}";
    fs::create_directories(home / "Velmora");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the launcher reads it.
    std::ofstream(home / "Velmora" / "launcher_config.json", std::ios::binary) << former;

    const fs::path file = home / ".config" / "Velmora" / "launcher_config.json";
    // Neither .config nor the folder below it exists yet, so the call has to create them before it
    // can copy.
    EXPECT_EQ(launcher::prepare_settings_file(os, out), file.string());
    EXPECT_EQ(read(file), former);
    EXPECT_EQ(read(home / "Velmora" / "launcher_config.json"), former);  // left as it was
    EXPECT_EQ(out.str(), "");

    // Later saves go to the new file, and the former one is never read again.
    std::ofstream(file, std::ios::binary) << "{}";
    // The former file is still there, but the existing new file decides: a second take-over would
    // overwrite "{}" with the old settings.
    EXPECT_EQ(launcher::prepare_settings_file(os, out), file.string());
    EXPECT_EQ(read(file), "{}");
    // With the new file gone, a take-over could happen again, so the missing file checked below is
    // due to APPDATA alone.
    fs::remove(file);
    env.set("APPDATA", (home / "appdata").string());  // a host with APPDATA never had a former file
    EXPECT_EQ(launcher::prepare_settings_file(os, out), (home / "appdata" / "Velmora" / "launcher_config.json").string());
    // The folder is made but the file is not: callers get a path they can write to and must cope
    // with nothing being there to read.
    EXPECT_FALSE(fs::exists(home / "appdata" / "Velmora" / "launcher_config.json"));
    EXPECT_TRUE(fs::is_directory(home / "appdata" / "Velmora"));
}

TEST_F(SettingsMoveTest, AFormerFileThatIsNoFileIsLeftAlone) {
    fs::create_directories(home / "Velmora");
    const fs::path former = home / "Velmora" / "launcher_config.json";
    // Both kinds would hang a careless copy: opening a FIFO for reading waits for a writer, and
    // /dev/zero never ends. The type has to be checked before the content is read.
    for (const char* kind : {"fifo", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        // Does nothing on the first pass, where no such file exists. It acts on the directory
        // entry itself and would not follow a link.
        fs::remove(former);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(former.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", former);
        // Emptied so that the message checked below comes from this pass.
        out.str("");
        const std::string file = launcher::prepare_settings_file(os, out);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(fs::is_directory(home / ".config" / "Velmora"));
        // The failure is reported but not fatal: the new path is still returned and its folder
        // exists, so the launcher can go on without old settings.
        EXPECT_EQ(out.str().rfind("Config migration error: ", 0), 0u) << out.str();
    }
}

}  // namespace
}  // namespace velmora::testing
