// The desktop's user folders file as xdg-user-dir reads it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/user_dirs.hpp"

namespace velmora::testing {
namespace {

// The last assignment of the name decides even when it is malformed: a good "$HOME/a" followed by
// a line with no closing quote gives no folder, not "a".
TEST(UserDirsTest, TheDownloadFolderAsTheDesktopNamesIt) {
    const struct {
        const char* name;
        std::string text;
        // An empty optional stands for each way of having no usable folder: absent, unquoted,
        // relative, not UTF-8, or just $HOME itself.
        std::optional<std::string> folder;
    } cases[] = {
        {"home-relative", "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n", "/home/oyuncu/İndirilenler"},
        {"absolute, blanks and !", "XDG_DOWNLOAD_DIR=\"/mnt/Veri Diski!/İndir/\"\n", "/mnt/Veri Diski!/İndir"},
        {"comments, other names, CR LF", "# xdg-user-dirs-update\r\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\r\n"
                                         "  XDG_DOWNLOAD_DIR = \"$HOME/Downloads\"\r\n",
         "/home/oyuncu/Downloads"},
        {"the last one wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/oyuncu/b"},
        {"a later malformed one unsets", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\n", std::nullopt},
        {"escaped quote", "XDG_DOWNLOAD_DIR=\"$HOME/\\\"alıntı\\\"\"\n", "/home/oyuncu/\"alıntı\""},
        {"$HOME alone means none", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},
        {"relative", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
        {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
        {"not UTF-8", "XDG_DOWNLOAD_DIR=\"$HOME/\xff\"\n", std::nullopt},
        {"absent", "XDG_MUSIC_DIR=\"$HOME/Müzik\"\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // The home folder is passed with a slash at its end, yet "$HOME/b" must come out as
    // "/home/oyuncu/b" with a single slash between.
    for (const auto& c : cases)
        EXPECT_EQ(core::user_dir_from_file(c.text, "DOWNLOAD", "/home/oyuncu/"), c.folder) << c.name;
    // The line is well formed here; the relative home folder alone makes the result empty.
    EXPECT_EQ(core::user_dir_from_file("XDG_DOWNLOAD_DIR=\"$HOME/a\"\n", "DOWNLOAD", "relative"), std::nullopt);
    // One comment line, a single byte longer than MAX_USER_DIRS_BYTES.
    EXPECT_EQ(core::user_dir_from_file(std::string(core::MAX_USER_DIRS_BYTES + 1, '#'), "DOWNLOAD", "/h"),
              std::nullopt);
}

}  // namespace
}  // namespace velmora::testing
