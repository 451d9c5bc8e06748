// Diagnostic lines: one line of valid UTF-8 whatever bytes an error text
// brings, and a secret hidden in one pass.
#include <gtest/gtest.h>

#include <string>

#include "core/diagnostic_line.hpp"
#include "core/utf8.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using core::diagnostic_line;
using core::hide_secret;
using core::one_line_text;

TEST(HideSecretTest, ReplacesEachOccurrenceOnceEvenWhenTheSecretIsPartOfTheMask) {
    const std::string error = "Failed [hidden] at e]hid";
    const struct {
        const char* name;
        std::string secret;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a letter of the mask", "e", error, "Fail[hidden]d [hidd[hidden]n] at [hidden]]hid"},
        {"the mask's closing bracket", "]", error, "Failed [hidden[hidden] at e[hidden]hid"},
        {"the mask itself", "[hidden]", error, "Failed [hidden] at e]hid"},
        {"the start of the mask", "hid", error, "Failed [[hidden]den] at e][hidden]"},
        {"the whole text", error, error, "[hidden]"},
        {"the empty key hides nothing", "", error, error},
        {"overlapping occurrences, left first", "aa", "aaaaa", "[hidden][hidden]a"},
        {"a JWT-like key inside a URL", "eyJ.a.b", "key=eyJ.a.b&x=eyJ.a.b", "key=[hidden]&x=[hidden]"},
        {"nothing to hide", "eyJ.a.b", "Couldn't connect", "Couldn't connect"},
    };
    for (const auto& c : cases) EXPECT_EQ(hide_secret(c.text, c.secret), c.expected) << c.name;
}

TEST(OneLineTextTest, InvalidBytesBecomeReplacementCharactersAndControlsAreEscaped) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain Turkish text stays", "Güncelleme hatası: 'C:\\Oyunlar\\Şehir'", "Güncelleme hatası: 'C:\\Oyunlar\\Şehir'"},
        {"emoji stay", "\xF0\x9F\x9A\x8C otob\xC3\xBCs", "\xF0\x9F\x9A\x8C otob\xC3\xBCs"},
        {"line ends and tab", "a\r\nb\tc\n", "a\\r\\nb\\tc\\n"},
        {"other C0 controls and DEL", std::string("a\0b\x1b[31m\x7f", 9), "a\\x00b\\x1b[31m\\x7f"},
        {"C1 controls", "a\xC2\x85" "b\xC2\x9B", "a\\u0085b\\u009b"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
        {"a stray byte", "a\xFFz", "a\xEF\xBF\xBDz"},
        {"a sequence cut short by the end", "ab\xE2\x82", "ab\xEF\xBF\xBD"},
        {"a sequence cut short, then text", "\xE2\x82z", "\xEF\xBF\xBDz"},
        {"each maximal ill-formed subpart once", "\xF0\x9F\x9A\x41\xC0\xAF",
         "\xEF\xBF\xBD" "A\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"U+FFFD itself stays", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const std::string line = one_line_text(c.text);
        EXPECT_EQ(line, c.expected) << c.name;
        EXPECT_TRUE(core::is_valid_utf8(line)) << c.name;
    }
}

TEST(DiagnosticLineTest, HidesTheSecretInTheDetailOnlyAndEndsInOneLineEnd) {
    EXPECT_EQ(diagnostic_line("Store fetch error: ", "parse error - invalid literal", "e"),
              "Store fetch error: pars[hidden] [hidden]rror - invalid lit[hidden]ral\n");
    // The secret is hidden in the raw bytes, before escaping could split it.
    EXPECT_EQ(diagnostic_line("Version check error: ", "k\x01y k\x01y\n", "k\x01y"),
              "Version check error: [hidden] [hidden]\\n\n");
    EXPECT_EQ(diagnostic_line("Update check error: ", "\xFF\r\n"), "Update check error: \xEF\xBF\xBD\\r\\n\n");

    TextSink out;
    core::write_diagnostic_line(out, "Config save error: ", "[Errno 28] No space left on device");
    EXPECT_EQ(out.str(), "Config save error: [Errno 28] No space left on device\n");
}

TEST(DiagnosticLineTest, ATraceKeepsItsLinesEachMadeClean) {
    EXPECT_EQ(core::diagnostic_lines("Traceback:\n  at \x1b[2J\xFF\r\nTclError: boom"),
              "Traceback:\n  at \\x1b[2J\xEF\xBF\xBD\\r\nTclError: boom\n");
    EXPECT_EQ(core::diagnostic_lines("one"), "one\n");
}

}  // namespace
}  // namespace velmora::testing
