// The window on a Linux desktop, where paths are the host's own: the game
// found in the player's Steam is shown in the library header as the Linux
// path (shortened at its slashes when the window is narrow), and a folder
// chosen in the settings view is stored and shown as a Linux path.
#include <gtest/gtest.h>

#include <string>

#include "support/launcher_fixture.hpp"
#include "ui/app/main_window.hpp"
#include "ui/kit/text_fit.hpp"

namespace velmora::testing {
namespace {

const std::string kGame = "/home/deck/.local/share/Steam/steamapps/common/The Bus";

class LinuxPaths : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        platform->style = core::PathStyle::posix;
        platform->home = "/home/deck";
        platform->set_env("APPDATA", "/home/deck/.config");
        platform->add_folder("/home/deck/.config/Velmora");
        platform->add_folder(kGame);
    }
    static constexpr const char* kLinuxConfig = "/home/deck/.config/Velmora/launcher_config.json";

    // The header's status line and its tooltip.
    std::string status_text() {
        const auto parts = window().content().parts();
        return call({children(children(parts.at(0)).at(1)).at(1), "cget", "-text"});
    }
};

TEST_F(LinuxPaths, TheHeaderShowsTheGameFolderAsTheLinuxPath) {
    make_launcher(*platform, dialogs, kLinuxConfig);
    ASSERT_TRUE(wait_for_library_draw());
    EXPECT_EQ(window().game_dir(), kGame);
    EXPECT_EQ(window().mods_dir(), kGame + "/TheBus/Content/Paks/~mods");
    EXPECT_TRUE(platform->has_folder(kGame + "/TheBus/Content/Paks/~mods"));
    EXPECT_EQ(status_text(), "Kurulum: " + kGame);

    // A narrow window shortens the path in its middle, at its slashes.
    call({"wm", "minsize", ".", 1, 1});
    call({"wm", "geometry", ".", "800x680"});
    call({"update"});
    const std::string shortened = status_text();
    EXPECT_EQ(shortened.rfind("Kurulum: /home/…/", 0), 0u) << shortened;
    EXPECT_EQ(shortened.substr(shortened.size() - 8), "/The Bus") << shortened;
    EXPECT_EQ(shortened.find('\\'), std::string::npos) << shortened;
}

TEST_F(LinuxPaths, AChosenFolderIsStoredAndShownAsALinuxPath) {
    make_launcher(*platform, dialogs, kLinuxConfig);
    ASSERT_TRUE(wait_for_library_draw());
    call({window().nav_buttons().at("settings").path(), "invoke"});
    const std::string card = window().views_container().children().at(0);
    const std::string row = children(card).at(2);
    const std::string browse = children(row).at(0), entry = children(row).at(1);
    EXPECT_EQ(call({entry, "get"}), kGame);

    const std::string card_folder = "/run/media/deck/Oyun Kartı Ş!/SteamLibrary/steamapps/common/The Bus";
    platform->add_folder(card_folder);
    dialogs.folder_answers.push_back("/run/media/deck//Oyun Kartı Ş!/./SteamLibrary/steamapps/common/The Bus/");
    call({browse, "invoke"});

    EXPECT_EQ(window().game_dir(), card_folder);
    EXPECT_EQ(window().mods_dir(), card_folder + "/TheBus/Content/Paks/~mods");
    EXPECT_EQ(call({entry, "get"}), card_folder);
    ASSERT_TRUE(platform->file(kLinuxConfig).has_value());
    EXPECT_EQ(*platform->file(kLinuxConfig), "{\r\n  \"custom_game_dir\": \"" + card_folder + "\"\r\n}");
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().message, "Oyun dizini güncellendi:\n" + card_folder);
}

}  // namespace
}  // namespace velmora::testing
