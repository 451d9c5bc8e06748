#include <gtest/gtest.h>

#include "core/settings_file.hpp"

namespace velmora::core {
namespace {

struct LayoutCase {
    const char* name;
    const char* input;     // as read from disk
    const char* expected;  // the bytes written back
};

class SettingsLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SettingsLayout, WritesTheExactBytes) {
    const LayoutCase& c = GetParam();
    Settings settings = parse_settings(c.input);
    EXPECT_EQ(format_settings(settings), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsLayout,
    ::testing::Values(
        LayoutCase{"empty", "{}", "{}"},
        LayoutCase{"turkish_path", R"({"custom_game_dir": "D:\\Oyunlar\\The Bus ĞÜŞİÖÇ"})",
                   "{\r\n  \"custom_game_dir\": \"D:\\\\Oyunlar\\\\The Bus ĞÜŞİÖÇ\"\r\n}"},
        LayoutCase{"unknown_keys_keep_their_places", R"({"z": 1, "custom_game_dir": "C:\\x", "a": [true, null]})",
                   "{\r\n  \"z\": 1,\r\n  \"custom_game_dir\": \"C:\\\\x\",\r\n  \"a\": [\r\n    true,\r\n    "
                   "null\r\n  ]\r\n}"},
        LayoutCase{"nested_and_empty_containers", R"({"o": {"e": {}, "l": [], "n": {"k": [1, {"x": "y"}]}}})",
                   "{\r\n  \"o\": {\r\n    \"e\": {},\r\n    \"l\": [],\r\n    \"n\": {\r\n      \"k\": [\r\n        "
                   "1,\r\n        {\r\n          \"x\": \"y\"\r\n        }\r\n      ]\r\n    }\r\n  }\r\n}"},
        LayoutCase{"escapes_quote_backslash_and_controls", R"({"s": "a\"b\\c\n\t\u0001 é 🚌"})",
                   "{\r\n  \"s\": \"a\\\"b\\\\c\\n\\t\\u0001 é 🚌\"\r\n}"},
        LayoutCase{"numbers", R"({"i": -3, "f": 1.5, "b": false})",
                   "{\r\n  \"i\": -3,\r\n  \"f\": 1.5,\r\n  \"b\": false\r\n}"},
        LayoutCase{"duplicate_key_keeps_first_place_last_value", R"({"a": 1, "b": 2, "a": 3})",
                   "{\r\n  \"a\": 3,\r\n  \"b\": 2\r\n}"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(SettingsLayout, NewKeyGoesAfterTheKeysRead) {
    Settings settings = parse_settings(R"({"theme": "light", "volume": 3})");
    settings["custom_game_dir"] = "E:\\SteamLibrary\\steamapps\\common\\The Bus";
    EXPECT_EQ(format_settings(settings),
              "{\r\n  \"theme\": \"light\",\r\n  \"volume\": 3,\r\n  \"custom_game_dir\": "
              "\"E:\\\\SteamLibrary\\\\steamapps\\\\common\\\\The Bus\"\r\n}");
}

TEST(SettingsLayout, TextThatIsNotUtf8CannotBeWritten) {
    Settings settings = Settings::object();
    settings["custom_game_dir"] = std::string("C:\\\xff");
    EXPECT_ANY_THROW(format_settings(settings));
}

TEST(SettingsRead, AnythingButAJsonObjectGivesEmptySettings) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not json", "{\"custom_game_dir\": "},
        {"byte-order mark", "\xEF\xBB\xBF{\"custom_game_dir\": \"C:\\\\x\"}"},
        {"not utf-8", "{\"custom_game_dir\": \"C:\\\\\xC3\x28\"}"},
        {"overlong utf-8", "{\"a\": \"\xC0\xAF\"}"},
        {"surrogate in utf-8", "{\"a\": \"\xED\xA0\x80\"}"},
        {"array", "[1, 2]"},
        {"text", "\"C:\\\\Games\""},
        {"number", "42"},
        {"null", "null"},
        {"empty file", ""},
        {"trailing garbage", "{} x"},
    };
    for (const auto& [name, bytes] : cases) {
        Settings settings = parse_settings(bytes);
        EXPECT_TRUE(settings.is_object() && settings.empty()) << name;
    }
}

TEST(SettingsRead, ValidObjectKeepsEveryValueAndType) {
    Settings settings = parse_settings(R"({"custom_game_dir": 7, "x": {"y": [1]}})");
    EXPECT_EQ(settings["custom_game_dir"], 7);
    EXPECT_EQ(settings["x"]["y"][0], 1);
}

}  // namespace
}  // namespace velmora::core
