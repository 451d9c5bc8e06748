// The POSIX path rules and the path style that picks them, as one table:
// joining, normalising, splitting and the cleaning of a game folder. A
// backslash is part of a name here, never a separator.
#include <gtest/gtest.h>

#include <string>

#include "core/path_style.hpp"
#include "launcher/game/game_detector.hpp"

namespace velmora::testing {
namespace {

using core::PathStyle;

enum class Op { join, normalize, parent, last, clean };

struct PathCase {
    Op op;
    std::string input;
    std::string argument;  // the joined component for Op::join
    std::string expected;
};

std::string run(PathStyle style, const PathCase& c) {
    switch (c.op) {
        case Op::join: return core::join_path(style, c.input, c.argument);
        case Op::normalize: return core::normalize_path(style, c.input);
        case Op::parent: return core::parent_path(style, c.input);
        case Op::last: return core::last_component(style, c.input);
        case Op::clean: return launcher::normalize_game_base_dir(style, c.input);
    }
    return {};
}

const PathCase POSIX_CASES[] = {
    {Op::join, "/home/deck", ".steam", "/home/deck/.steam"},
    {Op::join, "/", "run", "/run"},
    {Op::join, "/home/deck/", "Oyunlar", "/home/deck/Oyunlar"},
    {Op::join, "", "Documents", "Documents"},
    {Op::join, "C:", "TheBus", "C:/TheBus"},  // no drive designators here
    {Op::join, "/run/media/deck/Oyun Kartı Ş", "SteamLibrary", "/run/media/deck/Oyun Kartı Ş/SteamLibrary"},

    {Op::normalize, "/home//deck///.local/share/Steam/", "", "/home/deck/.local/share/Steam"},
    {Op::normalize, "/home/deck/./Oyunlar/../The Bus", "", "/home/deck/The Bus"},
    {Op::normalize, "/../..", "", "/"},
    {Op::normalize, "/", "", "/"},
    {Op::normalize, "//", "", "/"},
    {Op::normalize, "", "", "."},
    {Op::normalize, "./a/..", "", "."},
    {Op::normalize, "../a/../../b", "", "../../b"},
    {Op::normalize, "/home/deck/a\\b\\", "", "/home/deck/a\\b\\"},  // backslashes are name bytes
    {Op::normalize, "/Home/DECK", "", "/Home/DECK"},

    {Op::parent, "/home/deck/The Bus", "", "/home/deck"},
    {Op::parent, "/The Bus", "", "/"},
    {Op::parent, "The Bus", "", ""},
    {Op::parent, "/home/deck//The Bus", "", "/home/deck"},
    {Op::last, "/home/deck/The Bus", "", "The Bus"},
    {Op::last, "/home/deck/", "", ""},
    {Op::last, "C:\\Games\\TheBus.exe", "", "C:\\Games\\TheBus.exe"},

    {Op::clean, "/home/deck/The Bus/TheBus/Content/Paks/~mods", "", "/home/deck/The Bus"},
    {Op::clean, "/home/deck/The Bus/THEBUS/content/", "", "/home/deck/The Bus"},
    {Op::clean, "/home/deck/The Bus/TheBus/Binaries", "", "/home/deck/The Bus/TheBus/Binaries"},
    {Op::clean, "/Paks/Oyunlar/The Bus/Paks", "", "/Paks/Oyunlar/The Bus"},
    {Op::clean, "/TheBus/Content", "", "/"},
    {Op::clean, "Content/Paks", "", "Content/Paks"},
    {Op::clean, "/", "", "/"},
};

TEST(PosixPathTest, RulesTable) {
    for (const PathCase& c : POSIX_CASES)
        EXPECT_EQ(run(PathStyle::posix, c), c.expected) << static_cast<int>(c.op) << " '" << c.input << "'";
}

// The Windows style is the Windows rules, unchanged.
TEST(PosixPathTest, TheWindowsStyleKeepsTheWindowsRules) {
    const PathCase cases[] = {
        {Op::join, "C:\\", "Steam", "C:\\Steam"},
        {Op::join, "D:", "TheBus", "D:TheBus"},
        {Op::normalize, "D:/Games//The Bus/", "", "D:\\Games\\The Bus"},
        {Op::parent, "D:\\TheBus.exe", "", "D:\\"},
        {Op::last, "/home/deck/The Bus", "", "The Bus"},
        {Op::clean, "D:/Games/The Bus/TheBus/Content/Paks/~mods", "", "D:\\Games\\The Bus"},
        {Op::clean, "D:\\TheBus", "", "D:"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(run(PathStyle::windows, c), c.expected) << static_cast<int>(c.op) << " '" << c.input << "'";
    EXPECT_EQ(core::path_separator(PathStyle::windows), '\\');
    EXPECT_EQ(core::path_separator(PathStyle::posix), '/');
}

}  // namespace
}  // namespace velmora::testing
