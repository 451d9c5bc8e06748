/*
 * Finds one folder's assignment in the text of a user-dirs file. The text is consumed line by
 * line; a line whose key matches has its value unquoted, checked and turned into an absolute path.
 * The scan goes on to the end of the text, so that later assignments can replace or cancel earlier
 * ones.
 */
#include "core/user_dirs.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace velmora::core {
namespace {

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The quoted value with its escapes (\" \\ \$ \`) undone; nothing when it is
// not one quoted text.
std::optional<std::string> unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        // An unescaped quote has to be the last byte: a value such as "a"b is refused, not
        // shortened to a.
        if (c == '"') return i + 1 == value.size() ? std::optional(out) : std::nullopt;
        if (c == '\\' && i + 1 < value.size())
            out += value[++i];
        else
            out += c;
    }
    return std::nullopt;  // no closing quote
}

}  // namespace

std::optional<std::string> user_dir_from_file(std::string_view text, std::string_view name, std::string_view home) {
    if (text.size() > MAX_USER_DIRS_BYTES) return std::nullopt;
    const std::string key = "XDG_" + std::string(name) + "_DIR";
    std::optional<std::string> found;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trim_blanks(text.substr(0, end));
        text.remove_prefix(end < text.size() ? end + 1 : end);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trim_blanks(line.substr(0, equals)) != key) continue;
        // Cleared before the value is judged, so a later malformed or "$HOME" assignment cancels
        // an earlier good one.
        found.reset();
        const std::optional<std::string> value = unquote(trim_blanks(line.substr(equals + 1)));
        if (!value || value->find('\0') != std::string::npos || !is_valid_utf8(*value)) continue;
        std::string path;
        if (*value == "$HOME" || *value == "$HOME/") continue;  // "no such folder"
        if (value->rfind("$HOME/", 0) == 0) {
            // A home that is not absolute would make the result relative, so the line then names
            // nothing.
            if (home.empty() || home.front() != '/') continue;
            path = std::string(home);
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            // Position 5 is the slash after "$HOME", so home "/home/u/" and "$HOME/Music" give
            // "/home/u/Music".
            path += value->substr(5);
        } else if (!value->empty() && value->front() == '/') {
            path = *value;
        } else {
            continue;
        }
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        found = std::move(path);
    }
    return found;
}

}  // namespace velmora::core
