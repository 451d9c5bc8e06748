// The UTF-8 decoder: what one sequence at a position reads as.
#include <gtest/gtest.h>

#include <string>

#include "core/utf8.hpp"

namespace velmora::testing {
namespace {

// An ill-formed sequence still reports a length of at least 1, so a loop that advances by the
// length makes progress on bad input.
TEST(Utf8Test, DecodesOneSequenceOrItsMaximalIllFormedSubpart) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        // For bad input this counts the bytes that could still have begun a valid sequence. E2 82
        // before a new E2 gives 2, so the next read starts at the whole euro sign; E0 9F gives 1,
        // because 9F can't follow E0.
        std::size_t length;
        // Ill-formed input reads as U+FFFD, which is also a valid character in its own right, so
        // only the valid flag tells the two apart.
        char32_t code_point;
    };
    const Case cases[] = {
        {"last one-byte", "\x7F" "x", true, 1, 0x7F},
        {"first two-byte", "\xC2\x80", true, 2, 0x80},
        {"last three-byte before surrogates", "\xED\x9F\xBF", true, 3, 0xD7FF},
        {"first four-byte", "\xF0\x90\x80\x80", true, 4, 0x10000},
        {"last code point", "\xF4\x8F\xBF\xBF", true, 4, 0x10FFFF},
        {"overlong two-byte", "\xC1\xBF", false, 1, 0xFFFD},
        {"overlong three-byte", "\xE0\x9F\xBF", false, 1, 0xFFFD},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false, 1, 0xFFFD},
        {"surrogate", "\xED\xA0\x80", false, 1, 0xFFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, 1, 0xFFFD},
        {"never a lead byte", "\xF5\x80\x80\x80", false, 1, 0xFFFD},
        {"stray continuation", "\x80\x80", false, 1, 0xFFFD},
        {"truncated at the end", "\xF0\x9F\x9A", false, 3, 0xFFFD},
        {"broken by a new lead", "\xE2\x82\xE2\x82\xAC", false, 2, 0xFFFD},
        {"broken by ASCII", "\xF0\x9F" "a", false, 2, 0xFFFD},
    };
    for (const Case& c : cases) {
        const core::Utf8Sequence sequence = core::decode_utf8_at(c.bytes, 0);
        EXPECT_EQ(sequence.valid, c.valid) << c.name;
        EXPECT_EQ(sequence.length, c.length) << c.name;
        EXPECT_EQ(sequence.code_point, c.code_point) << c.name;
    }
}

TEST(Utf8Test, DecodesAtAPositionWithoutReadingPastTheEnd) {
    // Four bytes: 'a' at 0, ş at 1 and 2, and a lone lead byte at 3, which makes the whole text
    // invalid while its first three bytes are valid.
    const std::string text = "a\xC5\x9F\xC5";  // 'a', ş, then ş cut short
    EXPECT_EQ(core::decode_utf8_at(text, 1).code_point, U'\u015F');
    EXPECT_EQ(core::decode_utf8_at(text, 3).length, 1u);
    EXPECT_FALSE(core::decode_utf8_at(text, 3).valid);
    EXPECT_FALSE(core::is_valid_utf8(text));
    EXPECT_TRUE(core::is_valid_utf8(text.substr(0, 3)));
}

}  // namespace
}  // namespace velmora::testing
