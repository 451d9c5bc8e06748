#include "core/cp1254.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::testing {
namespace {

using core::utf8_to_cp1254;

TEST(Cp1254, KeepsAsciiAndMapsTurkishLetters) {
    EXPECT_EQ(utf8_to_cp1254("C:\\Program Files\\a.exe\r\n"), "C:\\Program Files\\a.exe\r\n");
    // ç ğ ı ö ş ü Ç Ğ İ Ö Ş Ü
    EXPECT_EQ(utf8_to_cp1254("çğıöşüÇĞİÖŞÜ"), "\xE7\xF0\xFD\xF6\xFE\xFC\xC7\xD0\xDD\xD6\xDE\xDC");
    EXPECT_EQ(utf8_to_cp1254("€‚ƒ„…†‡ˆ‰Š‹Œ‘’“”•–—˜™š›œŸ"),
              "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9F");
    EXPECT_EQ(utf8_to_cp1254("\xC2\xA0é¿ÿ"), "\xA0\xE9\xBF\xFF");
}

TEST(Cp1254, DropsWhatTheCodePageCannotHold) {
    // Characters of other scripts, emoji, and the Latin-1 letters whose
    // places cp1254 gives to Turkish letters (Ð ý þ).
    EXPECT_EQ(utf8_to_cp1254("a\xE4\xB8\xAD" "b😀c\xD0\x96" "dÐýþe"), "abcde");
    // The five undefined bytes' Latin-1 control characters are not there.
    EXPECT_EQ(utf8_to_cp1254("\xC2\x81\xC2\x8D\xC2\x8E\xC2\x8F\xC2\x90\xC2\x9D\xC2\x9E"), "");
}

TEST(Cp1254, DropsMalformedUtf8WithoutSwallowingItsNeighbours) {
    EXPECT_EQ(utf8_to_cp1254("a\x80" "b"), "ab");                 // stray continuation byte
    EXPECT_EQ(utf8_to_cp1254("a\xC3" "b"), "ab");                 // cut two-byte sequence
    EXPECT_EQ(utf8_to_cp1254("a\xE2\x82" "b"), "ab");             // cut three-byte sequence
    EXPECT_EQ(utf8_to_cp1254("a\xC0\xAF" "b"), "ab");             // overlong '/'
    EXPECT_EQ(utf8_to_cp1254("a\xED\xA0\x80" "b"), "ab");         // encoded surrogate
    EXPECT_EQ(utf8_to_cp1254("a\xF4\x90\x80\x80" "b"), "ab");     // beyond U+10FFFF
    EXPECT_EQ(utf8_to_cp1254("\xC3"), "");                        // cut at the very end
    EXPECT_EQ(utf8_to_cp1254(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace velmora::testing
