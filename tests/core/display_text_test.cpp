#include "core/display_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velmora::testing {
namespace {

using core::float_text;
using core::field_text;
using core::value_text;
using nlohmann::json;

// Values as the backend writes them (the JSON text of a reply) and the text
// a label shows for them.
TEST(ValueText, NumbersAsTheReplyWritesThem) {
    const struct {
        const char* reply;
        const char* shown;
    } cases[] = {
        {"150", "150"},
        {"0", "0"},
        {"-0", "0"},
        {"-25", "-25"},
        {"150.00", "150.0"},
        {"149.90", "149.9"},
        {"249.9", "249.9"},
        {"0.1", "0.1"},
        {"-0.0", "-0.0"},
        {"-12.5", "-12.5"},
        {"1E2", "100.0"},
        {"1e16", "1e+16"},
        {"1.5e16", "1.5e+16"},
        {"9999999999999998.0", "9999999999999998.0"},
        {"1e15", "1000000000000000.0"},
        {"123456789.123456789", "123456789.12345679"},
        {"0.0001", "0.0001"},
        {"0.00001", "1e-05"},
        {"-0.000012", "-1.2e-05"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"5e-324", "5e-324"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "18446744073709551615"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_text(json::parse(c.reply)), c.shown) << c.reply;
}

TEST(ValueText, LineBreaksInATextBecomeBlanks) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"İki\nsatır", "İki satır"},
        {"a\r\nb\rc", "a b c"},
        {"\n\n", "  "},
        {"a\vb\fc", "a b c"},
        {"a\u0085b\u2028c\u2029d", "a b c d"},
        {"sekme\tkalır ğ €", "sekme\tkalır ğ €"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_text(json(c.text)), c.shown) << c.text;
    EXPECT_EQ(field_text(json{{"title", "Yeni\nHat"}}, "title", "x"), "Yeni Hat");
    // Texts nested in a list or object: the dump escapes LF, the rest are blanked.
    EXPECT_EQ(field_text(json::parse(R"({"version": ["• Yeni:\u2028hat", null, true]})"), "version", "x"),
              "[\"• Yeni: hat\",null,true]");
    EXPECT_EQ(value_text(json::parse(R"({"a\u0085b": "c\u2029d\ne"})")), "{\"a b\":\"c d\\ne\"}");
}

TEST(ValueText, TextsUnchangedAndOtherValuesAsJson) {
    const struct {
        json value;
        std::string shown;
    } cases[] = {
        {"149,90", "149,90"},
        {"Ücretsiz", "Ücretsiz"},
        {"", ""},
        {"[exec rm -rf ~] $env(HOME) %W \"x\"", "[exec rm -rf ~] $env(HOME) %W \"x\""},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {true, "true"},
        {false, "false"},
        {nullptr, ""},
        {json::array({1, "iki", 3.0}), "[1,\"iki\",3.0]"},
        {json::object({{"tl", 5}}), "{\"tl\":5}"},
        {json::array({std::string("\xff")}), "[\"\xEF\xBF\xBD\"]"},  // not UTF-8: replaced, never thrown
    };
    for (const auto& c : cases)
        EXPECT_EQ(value_text(c.value), c.shown) << c.value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Leaves digits in the stack memory the next call will use, so reading a
// buffer past what was written shows up as extra exponent digits.
[[gnu::noinline]] void leave_digits_on_the_stack() {
    volatile char scratch[4096];
    for (char& c : const_cast<char(&)[4096]>(scratch)) c = '7';
}

TEST(FloatText, ExponentIsReadOnlyFromTheWrittenDigits) {
    for (double value : {249.9, 1e16, 0.00001, 379.9}) {
        const std::string clean = float_text(value);
        leave_digits_on_the_stack();
        EXPECT_EQ(float_text(value), clean);
    }
    leave_digits_on_the_stack();
    EXPECT_EQ(float_text(249.9), "249.9");
}

TEST(ValueText, DeepNestingIsAbbreviatedNotWritten) {
    json deep = json::array();
    for (int i = 0; i < 100000; ++i) deep = json::array({std::move(deep)});
    EXPECT_EQ(value_text(deep), "[…]");
    json shallow = json::parse(std::string(32, '[') + std::string(32, ']'));
    EXPECT_EQ(value_text(shallow), std::string(32, '[') + std::string(32, ']'));
}

TEST(FieldText, DefaultOnlyForAMissingKey) {
    const json record = json::parse(R"({"title": null, "price": 0, "name": "Paket"})");
    EXPECT_EQ(field_text(record, "missing", "varsayılan"), "varsayılan");
    EXPECT_EQ(field_text(record, "title", "varsayılan"), "");
    EXPECT_EQ(field_text(record, "price", "varsayılan"), "0");
    EXPECT_EQ(field_text(record, "name", "varsayılan"), "Paket");
    EXPECT_EQ(field_text(json::array(), "name", "varsayılan"), "varsayılan");
}

TEST(FloatText, ValuesJsonCannotCarry) {
    EXPECT_EQ(float_text(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(float_text(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(float_text(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(float_text(0.0), "0.0");
}

}  // namespace
}  // namespace velmora::testing
