// Windows command-line quoting, checked by parsing the result back with the
// rules of CommandLineToArgvW.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/command_line.hpp"

namespace velmora::testing {
namespace {

using Strings = std::vector<std::string>;

// The argument rules of CommandLineToArgvW: blanks and tabs separate
// outside quotes; 2n backslashes before a quote give n and toggle quoting,
// 2n+1 give n and a literal quote; other backslashes are literal. The
// program name runs to the next quote when it starts with one, else to the
// first blank or tab.
Strings parse_command_line(std::string_view line) {
    Strings out;
    std::size_t i = 0;
    std::string program;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        program = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') program += line[i++];
    }
    out.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) return out;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';  // "" inside quotes
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) argument += line[i++];
            }
        }
        out.push_back(argument);
    }
}

TEST(WindowsCommandLineTest, ArgumentsComeBackUnchanged) {
    const Strings arguments = {
        "plain",
        "",
        "two words",
        "tab\there",
        "C:\\Program Files\\The Bus\\",
        "ends in backslash\\",
        "\\\\server\\share",
        "say \"hi\"",
        "\\\"",
        "a\\\\\"b",
        "\"",
        "trailing\\\\",
        "Şoför Ğİ ü",
        "new\nline",
        "/c",
    };
    const std::string program = "C:\\Program Files\\Steam\\steamapps\\common\\The Bus\\TheBus.exe";
    const auto line = platform::windows_command_line(program, arguments);
    ASSERT_TRUE(line);
    Strings expected{program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(parse_command_line(*line), expected);
}

TEST(WindowsCommandLineTest, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(platform::quote_windows_argument("C:\\Steam\\steam.exe"), "C:\\Steam\\steam.exe");
    EXPECT_EQ(platform::quote_windows_argument("a b\\"), "\"a b\\\\\"");
    EXPECT_EQ(platform::quote_windows_argument(""), "\"\"");
    EXPECT_EQ(platform::windows_command_line("D:\\The Bus\\TheBus.exe", {}), "\"D:\\The Bus\\TheBus.exe\"");
    EXPECT_EQ(platform::windows_command_line("evil\" & calc.exe", {}), std::nullopt);
}

}  // namespace
}  // namespace velmora::testing
