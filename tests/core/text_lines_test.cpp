// Reading a text file's bytes as UTF-8 lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_lines.hpp"

namespace velmora::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(TextLinesTest, DropsExactlyTheIllFormedSubparts) {
    struct Case {
        std::string bytes, expected;
    };
    const Case cases[] = {
        {"D:\\Oyunlar\\\xC5\x9E" "ehir", "D:\\Oyunlar\\\xC5\x9E" "ehir"},  // Ş kept
        {"a\xFF" "b", "ab"},                                                 // never a lead byte
        {"a\xC0\xAF" "b", "ab"},                                             // overlong '/'
        {"a\xE0\x80\xAF" "b", "ab"},                                         // overlong, three bytes
        {"a\xED\xA0\x80" "b", "ab"},                                         // surrogate
        {"a\xF4\x90\x80\x80" "b", "ab"},                                     // above U+10FFFF
        {"a\xE2\x82" "b", "ab"},                                             // truncated: 'b' survives
        {"a\xE2\x82", "a"},                                                  // truncated at the end
        {"\xE2\x82\xE2\x82\xAC", "\xE2\x82\xAC"},                            // broken, then a whole euro sign
        {"\x80\x80" "\"path\"", "\"path\""},                                 // stray continuation bytes
        {"\xF0\x9F\x9A\x8C", "\xF0\x9F\x9A\x8C"},                            // four-byte character kept
        {std::string("a\0b", 3), std::string("a\0b", 3)},                   // NUL is valid text
    };
    for (const Case& c : cases) EXPECT_EQ(core::drop_invalid_utf8(c.bytes), c.expected) << c.bytes;
}

TEST(TextLinesTest, SplitsAtLfCrLfAndCr) {
    EXPECT_EQ(core::split_text_lines("a\nb\r\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(core::split_text_lines("a\n\nb\r\r\n"), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(core::split_text_lines("a\r\n"), (Lines{"a"}));
    EXPECT_EQ(core::split_text_lines("\n"), (Lines{""}));
    EXPECT_EQ(core::split_text_lines("no line end"), (Lines{"no line end"}));
    EXPECT_EQ(core::split_text_lines(""), (Lines{}));
    // A dropped byte between CR and LF leaves one line end.
    EXPECT_EQ(core::decode_text_lines("x\r\xFF\ny"), (Lines{"x", "y"}));
}

TEST(TextLinesTest, TrimsAsciiAndUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(core::trim_whitespace(" \t\"path\"\t\t\"D:\\\\X\"\v\f "), "\"path\"\t\t\"D:\\\\X\"");
    EXPECT_EQ(core::trim_whitespace("\xC2\xA0\xE3\x80\x80x\xE2\x80\x8A\xC2\x85"), "x");  // NBSP, ideographic, hair
    EXPECT_EQ(core::trim_whitespace("\x1Cx\x1F"), "x");
    EXPECT_EQ(core::trim_whitespace("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white
    EXPECT_EQ(core::trim_whitespace("\xC5\x9F"), "\xC5\x9F");            // ş
    EXPECT_EQ(core::trim_whitespace(" \t "), "");
    EXPECT_EQ(core::trim_whitespace(""), "");
}

}  // namespace
}  // namespace velmora::testing
