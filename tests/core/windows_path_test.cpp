// The Windows path rules, as one table: joining, normalising, splitting,
// the last component, and the cleaning of a game folder that is built on
// them. Every row runs the same on every host.
#include <gtest/gtest.h>

#include <string>

#include "core/windows_path.hpp"
#include "launcher/game/game_detector.hpp"

namespace velmora::testing {
namespace {

// The first four are the general path rules in core; clean is the launcher's rule for game
// folders, which gives its results in normalised form.
enum class Op { join, normalize, parent, last, clean };

// Rows fill these members by position, so their order matters. A string built from a plain literal
// ends at its first NUL, which is why a path holding a NUL has its own test below.
struct PathCase {
    Op op;
    std::string input;
    std::string argument;  // the joined component for Op::join
    std::string expected;
};

// Only join reads the argument; the other operations ignore it, and their rows leave it empty. The
// switch has no default label, so a compiler can warn when a new Op has no case here.
std::string run(const PathCase& c) {
    switch (c.op) {
        case Op::join: return core::join_path(c.input, c.argument);
        case Op::normalize: return core::normalize_path(c.input);
        case Op::parent: return core::parent_path(c.input);
        case Op::last: return core::last_component(c.input);
        case Op::clean: return launcher::normalize_game_base_dir(c.input);
    }
    // Reached only by a value outside the listed operations; without it such a call would run off
    // the end of a function that must return a string.
    return {};
}

const char* name_of(Op op) {
    switch (op) {
        case Op::join: return "join";
        case Op::normalize: return "normalize";
        case Op::parent: return "parent";
        case Op::last: return "last";
        case Op::clean: return "clean";
    }
    return "?";
}

// A bare "D:" means the current folder of that drive, so joining "TheBus" gives "D:TheBus" with no
// separator, while "D:\" is the drive's root. Clean rows drop trailing TheBus, Content, Paks and
// ~mods components whatever their letter case: "D:\Games\The Bus\THEBUS\content" becomes
// "D:\Games\The Bus". The same names further up stay, as in "D:\Paks\Games\The Bus\Paks", and a
// path made of nothing but such names is kept whole.
const PathCase PATH_CASES[] = {
    // Joining.
    {Op::join, "C:\\", "Steam", "C:\\Steam"},
    {Op::join, "D:", "TheBus", "D:TheBus"},
    {Op::join, "d:", "TheBus", "d:TheBus"},
    {Op::join, "D:\\Games", "The Bus", "D:\\Games\\The Bus"},
    {Op::join, "D:\\SteamLibrary", "steamapps", "D:\\SteamLibrary\\steamapps"},
    {Op::join, "C:/Steam/", "steamapps", "C:/Steam/steamapps"},
    {Op::join, "\\\\nas\\oyun", "The Bus", "\\\\nas\\oyun\\The Bus"},
    {Op::join, "", "Documents", "Documents"},
    {Op::join, "C:\\Users\\Şükrü Öztürk", "Documents", "C:\\Users\\Şükrü Öztürk\\Documents"},
    {Op::join, "1:", "x", "1:\\x"},  // not a drive designator

    // Normalising: separators.
    {Op::normalize, "D:\\\\SteamLibrary", "", "D:\\SteamLibrary"},
    {Op::normalize, "D:\\\\SteamLibrary\\\\steamapps\\\\", "", "D:\\SteamLibrary\\steamapps"},
    {Op::normalize, "C:/Program Files (x86)/Steam", "", "C:\\Program Files (x86)\\Steam"},
    {Op::normalize, "c:/PROGRAM FILES (X86)/steam", "", "c:\\PROGRAM FILES (X86)\\steam"},
    {Op::normalize, "C:\\Games/The Bus//TheBus", "", "C:\\Games\\The Bus\\TheBus"},
    {Op::normalize, "D:\\Games\\The Bus\\", "", "D:\\Games\\The Bus"},
    {Op::normalize, "D:\\Games\\The Bus\\\\\\", "", "D:\\Games\\The Bus"},
    {Op::normalize, "C:\\", "", "C:\\"},
    {Op::normalize, "C:/", "", "C:\\"},
    {Op::normalize, "C:\\\\\\", "", "C:\\"},
    {Op::normalize, "C:", "", "C:"},
    {Op::normalize, "", "", "."},
    {Op::normalize, "\\", "", "\\"},
    {Op::normalize, "/", "", "\\"},
    {Op::normalize, "Content\\Paks", "", "Content\\Paks"},
    {Op::normalize, "D:/Games/The Bus/TheBus/Content/Paks/~mods", "", "D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods"},
    // "." and "..".
    {Op::normalize, ".", "", "."},
    {Op::normalize, ".\\", "", "."},
    {Op::normalize, "C:\\.\\Steam\\.", "", "C:\\Steam"},
    {Op::normalize, "C:\\Steam\\..\\Games", "", "C:\\Games"},
    {Op::normalize, "C:\\a\\b\\..\\..\\c", "", "C:\\c"},
    {Op::normalize, "C:\\Steam\\..", "", "C:\\"},
    {Op::normalize, "C:\\..", "", "C:\\"},
    {Op::normalize, "C:\\..\\..\\Games", "", "C:\\Games"},
    {Op::normalize, "\\..\\Games", "", "\\Games"},
    {Op::normalize, "..", "", ".."},
    {Op::normalize, "..\\..\\Games", "", "..\\..\\Games"},
    {Op::normalize, "a\\..\\..\\b", "", "..\\b"},
    {Op::normalize, "..\\a\\..", "", ".."},
    {Op::normalize, "a\\..", "", "."},
    {Op::normalize, "D:a\\..", "", "D:"},
    {Op::normalize, "D:..\\Games", "", "D:..\\Games"},
    {Op::normalize, "C:\\...\\x", "", "C:\\...\\x"},  // three dots are a name
    // Network prefix kept as it stands.
    {Op::normalize, "\\\\nas\\oyun\\..\\The Bus\\", "", "\\\\nas\\oyun\\The Bus"},
    {Op::normalize, "//nas/oyun/The Bus", "", "\\\\nas\\oyun\\The Bus"},
    {Op::normalize, "\\\\nas\\oyun", "", "\\\\nas\\oyun"},
    {Op::normalize, "\\\\nas\\oyun\\", "", "\\\\nas\\oyun\\"},
    {Op::normalize, "\\\\\\x\\\\y", "", "\\x\\y"},
    // Letters kept as written, Turkish ones included; blanks are text.
    {Op::normalize, "C:\\Oyunlar\\İstanbul Şehri\\ığüşöç\\..\\The Bus", "", "C:\\Oyunlar\\İstanbul Şehri\\The Bus"},
    {Op::normalize, "D:\\ The Bus \\", "", "D:\\ The Bus "},

    // Splitting off the last component.
    {Op::parent, "D:\\Games\\The Bus\\TheBus.exe", "", "D:\\Games\\The Bus"},
    {Op::last, "D:\\Games\\The Bus\\TheBus.exe", "", "TheBus.exe"},
    {Op::last, "E:\\Lib\\The Bus\\TheBus\\Binaries\\Win64\\TheBus-Win64-Shipping.exe", "",
     "TheBus-Win64-Shipping.exe"},
    {Op::parent, "D:\\TheBus.exe", "", "D:\\"},
    {Op::parent, "D:TheBus.exe", "", "D:"},
    {Op::last, "D:TheBus.exe", "", "TheBus.exe"},
    {Op::parent, "TheBus.exe", "", ""},
    {Op::parent, "D:\\Games\\\\TheBus.exe", "", "D:\\Games"},
    {Op::parent, "D:\\", "", "D:\\"},
    {Op::last, "D:\\", "", ""},
    {Op::parent, "\\\\nas\\oyun\\TheBus.exe", "", "\\\\nas\\oyun\\"},
    {Op::last, "C:\\Oyunlar\\Şoför.exe", "", "Şoför.exe"},

    // Cleaning a game folder.
    {Op::clean, "D:/Games/The Bus/TheBus/Content/Paks/~mods", "", "D:\\Games\\The Bus"},
    {Op::clean, "E:\\SteamLibrary\\steamapps\\common\\The Bus\\TheBus\\Content", "",
     "E:\\SteamLibrary\\steamapps\\common\\The Bus"},
    {Op::clean, "D:\\Games\\The Bus\\THEBUS\\content", "", "D:\\Games\\The Bus"},
    {Op::clean, "D:\\Games\\The Bus\\TheBus\\Binaries", "", "D:\\Games\\The Bus\\TheBus\\Binaries"},
    {Op::clean, "D:\\Paks\\Games\\The Bus\\Paks", "", "D:\\Paks\\Games\\The Bus"},
    {Op::clean, "Content\\Paks", "", "Content\\Paks"},
    {Op::clean, "Content/Paks/", "", "Content\\Paks"},
    {Op::clean, "D:\\", "", "D:\\"},
    {Op::clean, "D:\\TheBus", "", "D:"},
    {Op::clean, "D:\\Games\\The Bus", "", "D:\\Games\\The Bus"},
    {Op::clean, "D:\\Games\\The Bus\\", "", "D:\\Games\\The Bus"},
    {Op::clean, "D:\\Games\\\\The Bus\\\\TheBus\\\\Content\\\\Paks\\\\~MODS\\\\", "", "D:\\Games\\The Bus"},
    {Op::clean, "D:\\Games\\The Bus\\TheBus\\Content\\..\\..", "", "D:\\Games\\The Bus"},
    {Op::clean, "D:\\Oyunlar\\Şehir Hatları\\The Bus\\TheBus", "", "D:\\Oyunlar\\Şehir Hatları\\The Bus"},
    {Op::clean, "D:\\Games\\The Bus\\The Bus", "", "D:\\Games\\The Bus\\The Bus"},  // a blank: not stripped
    {Op::clean, "D:\\Games\\The Bus\\PA\xE2\x84\xAAS", "", "D:\\Games\\The Bus"},  // KELVIN SIGN lowers to k
    {Op::clean, "\\\\nas\\oyun\\The Bus\\TheBus", "", "\\\\nas\\oyun\\The Bus"},
    {Op::clean, "TheBus", "", "TheBus"},
    {Op::clean, "", "", "."},
};

TEST(WindowsPathTest, EveryRuleOfTheTable) {
    for (const PathCase& c : PATH_CASES) {
        // The trace is attached to failures until the end of this iteration and spells out the
        // call, such as join("D:", "TheBus"), since the values alone would not tell which row
        // failed.
        SCOPED_TRACE(std::string(name_of(c.op)) + "(\"" + c.input + "\"" +
                     (c.op == Op::join ? ", \"" + c.argument + "\"" : std::string()) + ")");
        EXPECT_EQ(run(c), c.expected);
    }
}

// The inputs of all rows are used here, those for joining and cleaning included, so a new row also
// extends this test. A case that matters is three leading backslashes: they must shrink to one,
// because two left over would read as a network prefix on the second pass.
TEST(WindowsPathTest, NormalisingTwiceChangesNothing) {
    for (const PathCase& c : PATH_CASES) {
        const std::string once = core::normalize_path(c.input);
        EXPECT_EQ(core::normalize_path(once), once) << c.input;
    }
}

// The separator is decided anew for each component. "D:" takes "TheBus" without one, but the
// result "D:TheBus" is no longer a bare drive, so "Content" is added after a backslash.
TEST(WindowsPathTest, JoiningSeveralComponentsAppliesTheRuleAtEachStep) {
    EXPECT_EQ(core::join_path("C:\\", {"Steam", "steamapps", "libraryfolders.vdf"}),
              "C:\\Steam\\steamapps\\libraryfolders.vdf");
    EXPECT_EQ(core::join_path("D:", {"TheBus", "Content"}), "D:TheBus\\Content");
}

// There is always one piece more than there are backslashes: "D:\a\" has two and gives three
// pieces, the last one empty, and an empty text gives one empty piece. Joining the pieces with
// backslashes therefore restores the text, including the two that open a network path.
TEST(WindowsPathTest, SplittingAtBackslashesKeepsEmptyPieces) {
    EXPECT_EQ(core::split_at_backslashes("D:\\a\\"), (std::vector<std::string>{"D:", "a", ""}));
    EXPECT_EQ(core::split_at_backslashes("\\\\nas\\oyun"), (std::vector<std::string>{"", "", "nas", "oyun"}));
    EXPECT_EQ(core::split_at_backslashes(""), (std::vector<std::string>{""}));
}

// Slashes and backslashes both separate here. Nothing is resolved: ".." comes back as a piece, so
// a caller that must stay below a folder has to deal with it.
TEST(WindowsPathTest, RelativeComponentsDropEmptyAndDotPiecesAndKeepDotDot) {
    using V = std::vector<std::string>;
    EXPECT_EQ(core::relative_components("a/.\\b\\"), (V{"a", "b"}));
    EXPECT_EQ(core::relative_components("..\\Kestrava/harita.pak"), (V{"..", "Kestrava", "harita.pak"}));
    EXPECT_EQ(core::relative_components("./"), V{});
    // Only an exact "." is dropped, so a dot followed by a blank stays a name, and the colon in
    // "c:d" does not split off a drive.
    EXPECT_EQ(core::relative_components("a\\. \\c:d"), (V{"a", ". ", "c:d"}));
}

TEST(WindowsPathTest, LongAndBinaryPathsAreHandledAsText) {
    // 1 << 20 is 1,048,576 characters in one component, far longer than a real Windows path can
    // be.
    const std::string long_name(1 << 20, 'x');
    EXPECT_EQ(core::normalize_path("C:\\\\" + long_name + "\\.\\"), "C:\\" + long_name);
    const char raw[] = "C:\\a\0b\\..\\\xFF\xFE";
    // The explicit size keeps the bytes after the NUL, and the minus one leaves out the literal's
    // own terminator: 12 bytes of the array's 13.
    const std::string binary(raw, sizeof raw - 1);
    // The component holding the NUL is cancelled as a whole by the ".." after it, and the bytes FF
    // FE, which are not UTF-8, pass through unchanged.
    EXPECT_EQ(core::normalize_path(binary), "C:\\\xFF\xFE");
}

}  // namespace
}  // namespace velmora::testing
