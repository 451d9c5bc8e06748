// Steam's KeyValues text: the files as Steam writes them on Linux, the
// escapes and comments, and the faults that stop a read while keeping what
// came before them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keyvalues.hpp"

namespace velmora::testing {
namespace {

using core::KeyValue;
using core::read_keyvalues;

std::vector<std::string> described(const core::KeyValuesText& read) {
    std::vector<std::string> out;
    for (const KeyValue& pair : read.pairs)
        out.push_back(std::to_string(pair.depth) + " " + pair.key + "=" + pair.value);
    return out;
}

TEST(KeyValuesTest, ReadsALibraryFileAsSteamWritesIt) {
    const char* text =
        "\"libraryfolders\"\n{\n"
        "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/deck/.local/share/Steam\"\n\t\t\"label\"\t\t\"\"\n"
        "\t\t\"apps\"\n\t\t{\n\t\t\t\"491560\"\t\t\"21474836480\"\n\t\t}\n\t}\n"
        "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/run/media/deck/Oyun Kartı Ş\"\n\t}\n}\n";
    const core::KeyValuesText read = read_keyvalues(text);
    EXPECT_EQ(read.fault, std::nullopt);
    EXPECT_EQ(described(read), (std::vector<std::string>{"2 path=/home/deck/.local/share/Steam", "2 label=",
                                                         "3 491560=21474836480",
                                                         "2 path=/run/media/deck/Oyun Kartı Ş"}));
}

TEST(KeyValuesTest, EscapesCommentsBareWordsAndConditions) {
    const char* text =
        "// written by hand\n"
        "AppState {\n"
        "  \"installdir\" \"The \\\"Bus\\\" \\\\ 2\"  // a comment after a pair\n"
        "  \"odd\" \"a\\qb\\n\\t\"\n"
        "  bare word [$LINUX]\n"
        "  \"braces\" \"{ } // not a comment\"\n"
        "}";
    const core::KeyValuesText read = read_keyvalues(text);
    EXPECT_EQ(read.fault, std::nullopt);
    EXPECT_EQ(described(read), (std::vector<std::string>{"1 installdir=The \"Bus\" \\ 2", "1 odd=a\\qb\n\t",
                                                         "1 bare=word", "1 braces={ } // not a comment"}));
}

TEST(KeyValuesTest, AFaultStopsTheReadAndKeepsWhatCameBefore) {
    const std::string deep = std::string("\"a\" \"1\" ") + [] {
        std::string nest;
        for (std::size_t i = 0; i <= core::MAX_KEYVALUES_DEPTH; ++i) nest += "\"k\" {";
        return nest;
    }();
    const struct {
        std::string text;
        std::size_t pairs;
    } cases[] = {
        {"\"a\" \"1\" \"b\" \"unterminated", 1},
        {"\"a\" \"1\" }", 1},
        {"\"a\" \"1\" { \"b\" \"2\" }", 1},  // a block without a key
        {"\"a\" \"1\" \"x\" { \"b\" \"2\"", 2},  // the text ends inside a block
        {"\"a\" \"1\" \"b\"", 1},           // a key without a value
        {"\"a\" \"1\" \"c\" [$WIN32", 1},
        {deep, 1},
    };
    for (const auto& c : cases) {
        const core::KeyValuesText read = read_keyvalues(c.text);
        EXPECT_NE(read.fault, std::nullopt) << c.text.substr(0, 60);
        EXPECT_EQ(read.pairs.size(), c.pairs) << c.text.substr(0, 60);
        if (!read.pairs.empty()) {
            EXPECT_EQ(read.pairs.front().key, "a");
        }
    }
    EXPECT_EQ(read_keyvalues("").pairs.size(), 0u);
    EXPECT_EQ(read_keyvalues("").fault, std::nullopt);
}

}  // namespace
}  // namespace velmora::testing
