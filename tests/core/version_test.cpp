#include "core/version.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::testing {
namespace {

using core::is_newer_version;
using core::parse_version_tuple;
using core::to_string;

struct ParseCase {
    std::string text;
    std::string expected;
};

TEST(ParseVersionTuple, ReadsTextAsASequenceOfIntegers) {
    const ParseCase cases[] = {
        {"", "(0, 0, 0)"},
        {"v", "(0)"},  // not empty, so the v goes and one empty part stays
        {"V2.0", "(2, 0)"},
        {"vv1.2", "(1, 2)"},
        {"vVv1.2", "(1, 2)"},
        {" v1.2", "(0, 2)"},  // a blank before the v stops the v's removal
        {"1.2.3-beta", "(1, 2, 0)"},
        {"1..2", "(1, 0, 2)"},
        {"v1.1.0 ", "(1, 1, 0)"},
        {"v1.1.0", "(1, 1, 0)"},
        {"1.10", "(1, 10)"},
        {".", "(0, 0)"},
        {"1.", "(1, 0)"},
        {"   ", "(0)"},
        {"abc", "(0)"},
        {"v 1 . 2 ", "(1, 2)"},
        {"v1.\t3\n", "(1, 3)"},
        {"v\xC2\xA0" "1.2\xE3\x80\x80", "(1, 2)"},  // NBSP and ideographic space are blanks
        {"v1.\xE2\x80\x8B" "2", "(1, 0)"},           // a zero-width space is not
        {"007.08", "(7, 8)"},
        {"1.0x1.1e3", "(1, 0, 0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_string(parse_version_tuple(c.text)), c.expected) << "text: \"" << c.text << "\"";
}

TEST(ParseVersionTuple, PartsAreASignAndDigitsOnly) {
    const ParseCase cases[] = {
        {"-1.+2", "(-1, 2)"},
        {"-0.+0", "(0, 0)"},      // minus zero is zero
        {"- 1.+-2", "(0, 0)"},    // nothing between sign and digits, one sign only
        {"-.+", "(0, 0)"},
        {" -7 . +08 ", "(-7, 8)"},  // blanks around the signed digits
        {"1_000.2", "(0, 2)"},      // no digit separators
        {"v1_2.0.0", "(0, 0, 0)"},
        {"1__0._1.1_", "(0, 0, 0)"},
        {"-0_0_7", "(0)"},
        {"1 2.3", "(0, 3)"},        // no blank inside the digits
        {"0x1.1e3.Ù£", "(0, 0, 0)"},  // no hexadecimal, exponent or Arabic-Indic digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_string(parse_version_tuple(c.text)), c.expected) << "text: \"" << c.text << "\"";
}

TEST(ParseVersionTuple, KeepsPartsOfAnySizeExactly) {
    EXPECT_EQ(to_string(parse_version_tuple("v1.99999999999999999999")), "(1, 99999999999999999999)");
    EXPECT_EQ(to_string(parse_version_tuple("-000123456789012345678901234567890")),
              "(-123456789012345678901234567890)");
    const std::string huge(5000, '9');
    EXPECT_EQ(to_string(parse_version_tuple("1." + huge)), "(1, " + huge + ")");
}

struct OrderCase {
    std::string server;
    std::string current;
    bool newer;
};

TEST(IsNewerVersion, OrdersSequencesElementByElement) {
    const OrderCase cases[] = {
        {"1.1.0", "1.1", true},
        {"1.1", "1.1.0", false},
        {"v1.1.0", "1.1.0", false},
        {"1.1.0", "v1.1.0", false},
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"2", "1.9.9", true},
        {"v1.2.0", "v1.1.9", true},
        {"", "0.0.0", false},
        {"", "0.0", true},  // (0, 0, 0) is longer
        {"v1.99999999999999999999", "v1.99999999999999999998", true},
        {"v1.99999999999999999998", "v1.99999999999999999999", false},
        {"v1.100000000000000000000", "v1.99999999999999999999", true},
        {"v1.18446744073709551616", "v1.18446744073709551615", true},  // past 64 bits
        {"-1", "-2", true},
        {"-2", "-1", false},
        {"-10", "-9", false},
        {"-99999999999999999999", "-1", false},
        {"-1", "-99999999999999999999", true},
        {"0", "-1", true},
        {"-0", "0", false},
        {"0", "-0", false},
        {"1.-1", "1", true},  // a longer sequence wins even with a negative tail
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_newer_version(c.server, c.current), c.newer)
            << "\"" << c.server << "\" against \"" << c.current << "\"";
}

TEST(IsNewerVersion, AgreesWithTheParsedSequencesOnLongInputs) {
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "1.";
    EXPECT_TRUE(is_newer_version(many + "1", many));   // (1, ..., 1, 1) > (1, ..., 1, 0)
    EXPECT_FALSE(is_newer_version(many, many + "0"));  // equal sequences
    EXPECT_TRUE(is_newer_version(many + "0.0", many + "0"));
    EXPECT_EQ(parse_version_tuple(many).size(), 20001u);
}

TEST(StripBlanks, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(core::strip_blanks(" \t\xC2\x85 a b\xE2\x80\xAF\xE2\x81\x9F\r\n"), "a b");
    EXPECT_EQ(core::strip_blanks("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");
    EXPECT_EQ(core::strip_blanks("   "), "");
    EXPECT_EQ(core::strip_blanks("\xC2"), "\xC2");  // a cut sequence is kept, not over-read
}

}  // namespace
}  // namespace velmora::testing
