#include "core/bounded_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/settings_file.hpp"

namespace velmora::core {
namespace {

std::string arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string objects(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += "{\"k\":";
    text += "1";
    for (std::size_t i = 0; i < levels; ++i) text += "}";
    return text;
}

// A flat array of `count` values in all (the array counts as one).
std::string flat(std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 1; i < count; ++i) text += i == 1 ? "0" : ",0";
    return text + "]";
}

struct LimitCase {
    const char* name;
    std::string text;
    JsonLimits limits;
    bool accepted;
    const char* message;  // of the refusal
};

TEST(BoundedJsonTest, EachLimitHoldsAtItsValueAndRefusesOneMore) {
    JsonLimits few_values;
    few_values.max_values = 5;
    JsonLimits few_bytes;
    few_bytes.max_bytes = 6;
    const LimitCase cases[] = {
        {"arrays at the depth limit", arrays(128), {}, true, ""},
        {"arrays one level deeper", arrays(129), {}, false, "JSON nesting deeper than 128 levels"},
        {"objects at the depth limit", objects(128), {}, true, ""},
        {"objects one level deeper", objects(129), {}, false, "JSON nesting deeper than 128 levels"},
        {"a scalar has no depth", "\"düz metin\"", {}, true, ""},
        {"values at the limit", flat(5), few_values, true, ""},
        {"one value more", flat(6), few_values, false, "JSON text with more than 5 values"},
        {"members and containers count, keys do not", R"({"a":{"b":1},"c":2})", few_values, true, ""},
        {"values at the default limit", flat(250'000), {}, true, ""},
        {"one value past the default limit", flat(250'001), {}, false, "JSON text with more than 250000 values"},
        {"bytes at the limit", "[1, 2]", few_bytes, true, ""},
        {"one byte more", "[1, 23]", few_bytes, false, "JSON text of 7 bytes is over the limit of 6"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_EQ(parse_bounded_json(c.text, c.limits), nlohmann::json::parse(c.text));
            EXPECT_EQ(parse_bounded_ordered_json(c.text, c.limits), nlohmann::ordered_json::parse(c.text));
        } else {
            try {
                parse_bounded_json(c.text, c.limits);
                ADD_FAILURE() << "accepted";
            } catch (const JsonLimitError& error) {
                EXPECT_STREQ(error.what(), c.message);
            }
            EXPECT_THROW(parse_bounded_ordered_json(c.text, c.limits), JsonLimitError);
        }
    }
}

TEST(BoundedJsonTest, RefusesAHostileDepthWithoutBuildingIt) {
    // 400,000 levels: the parse stops at level 129.
    EXPECT_THROW(parse_bounded_json(arrays(400'000)), JsonLimitError);
    EXPECT_THROW(parse_bounded_json("{\"version\": " + arrays(400'000) + "}"), JsonLimitError);
}

TEST(BoundedJsonTest, TextThatIsNotJsonStillFailsAsAParseError) {
    EXPECT_THROW(parse_bounded_json("<html>"), nlohmann::json::parse_error);
    EXPECT_THROW(parse_bounded_json("[1,"), nlohmann::json::parse_error);
    EXPECT_THROW(parse_bounded_json(""), nlohmann::json::parse_error);
}

TEST(BoundedJsonTest, SettingsFileAtTheDepthLimitIsReadAndOneLevelDeeperIsEmpty) {
    const std::string at_limit = R"({"custom_game_dir": "D:\\Oyunlar", "x": )" + arrays(127) + "}";
    Settings read = parse_settings(at_limit);
    EXPECT_EQ(read.value("custom_game_dir", ""), "D:\\Oyunlar");
    EXPECT_EQ(read, Settings::parse(at_limit));

    const std::string past_limit = R"({"custom_game_dir": "D:\\Oyunlar", "x": )" + arrays(128) + "}";
    EXPECT_EQ(parse_settings(past_limit), Settings::object());
    EXPECT_EQ(parse_settings("{\"x\": " + arrays(400'000) + "}"), Settings::object());
}

}  // namespace
}  // namespace velmora::core
