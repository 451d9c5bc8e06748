// Building a Windows command line from a program and its arguments, so that
// the program name is read back as one token by CreateProcessW and every
// argument comes back unchanged through CommandLineToArgvW and the C
// runtime. Pure text; UTF-8 in and out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// One argument: left as it stands when it is not empty and holds no blank,
// tab, line feed, vertical tab or double quote; otherwise put in double
// quotes, with the backslashes before a double quote (and before the
// closing quote) doubled and the double quote itself escaped.
inline std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t i = 0;
    for (;;) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            out.append(backslashes * 2, '\\');
            break;
        }
        if (argument[i] == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        out += argument[i];
        ++i;
    }
    out += '"';
    return out;
}

// The whole command line. The program name is read by other rules (up to
// the next double quote, no escapes), so it is always quoted and may not
// hold a double quote itself: nullopt then, as no such file can exist.
inline std::optional<std::string> windows_command_line(std::string_view program,
                                                       const std::vector<std::string>& arguments) {
    if (program.find('"') != std::string_view::npos) return std::nullopt;
    std::string line = "\"";
    line.append(program);
    line += '"';
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quote_windows_argument(argument);
    }
    return line;
}

}  // namespace velmora::platform
