// The one rule for a relative path that must stay beneath its folder (a
// mod's listed file, a file opened beneath the mods folder), and ASCII case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/relative_path.hpp"

namespace velmora {
namespace {

TEST(RelativePath, StaysBeneathItsFolderOrIsRefused) {
    struct Case {
        std::string path;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"harita.pak", true},
        {"Kestrava/harita.pak", true},
        {"Kestrava\\Alt Klasör!\\şehir.pak", true},
        {"./a.pak", true},
        {"a//b.pak", true},
        {"..a.pak", true},
        {"console.pak", true},
        {"", false},
        {".", false},
        {"./", false},
        {"\\secret.txt", false},
        {"/etc/passwd", false},
        {"\\\\server\\share\\x.pak", false},
        {"//server/share/x.pak", false},
        {"\\\\?\\C:\\x.pak", false},
        {"C:\\Windows\\win.ini", false},
        {"C:x.pak", false},
        {"a.pak:stream", false},
        {"..\\..\\secret.txt", false},
        {"a/../b.pak", false},
        {"a\\..", false},
        {"a\\.. \\b.pak", false},
        {"...\\b.pak", false},
        {"a\\ . \\b.pak", false},
        {"NUL", false},
        {"a\\con.txt", false},
        {"COM1.pak", false},
        {"lpt9", false},
        {"CONOUT$", false},
        {"com\xC2\xB9.pak", false},
        {std::string("a\0b.pak", 7), false},
    };
    for (const Case& c : cases) EXPECT_EQ(core::is_safe_relative_path(c.path), c.safe) << c.path;
}

TEST(AsciiCase, ChangesOnlyTheAsciiLetters) {
    EXPECT_EQ(core::ascii_lower("ABCdef0189-İŞ\xC2\xB9Z"), "abcdef0189-İŞ\xC2\xB9z");
    EXPECT_EQ(core::ascii_upper("abcDEF-iş\xE2\x84\xAAz"), "ABCDEF-Iş\xE2\x84\xAAZ");
}

}  // namespace
}  // namespace velmora
