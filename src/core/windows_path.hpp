// Windows path rules as plain text operations. They never touch a file
// system and give the same result on every host, so code that searches
// Windows folders behaves identically when it runs on Linux.
//
// A path is UTF-8 text with the backslash as separator; the forward slash is
// read as a separator too. The letter case is never changed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::core {

inline constexpr char PATH_SEPARATOR = '\\';

bool is_path_separator(char c);

// Joins `tail` to `base` with one backslash, except after a component that
// already ends in a separator ("C:\" + "Steam" gives "C:\Steam") or after a
// bare drive designator ("D:" + "TheBus" gives "D:TheBus"). An empty base
// gives `tail` alone.
std::string join_path(std::string_view base, std::string_view tail);
std::string join_path(std::string_view base, std::initializer_list<std::string_view> tails);

// The prefix of a path that normalising leaves alone: a drive designator
// ("D:") or a network prefix ("\\server\share", "\\server" when no share
// follows). Empty when there is none.
std::string_view path_prefix(std::string_view path);

// Lexical normalisation: forward slashes become backslashes; the prefix is
// kept; after it, runs of separators collapse to one, "." components go, and
// ".." removes the component before it (directly under a root it is dropped,
// at the start of a relative path it stays); a trailing separator goes
// except the root's own; an empty result is ".". Links are not resolved.
std::string normalize_path(std::string_view path);

// The pieces between backslashes, empty pieces included:
// "D:\a\" gives {"D:", "a", ""}; "" gives {""}.
std::vector<std::string> split_at_backslashes(std::string_view path);

// The named components of a relative path, split at either separator, with
// empty and "." components dropped: "a/.\\b\\" gives {"a", "b"}. ".." is kept
// for the caller to refuse.
std::vector<std::string> relative_components(std::string_view relative_path);

// Splits a path into its folder and its last component, like the Windows
// path library's split: the folder keeps the prefix and root and loses its
// trailing separators; the last component is what follows the last
// separator (empty when the path ends in one).
//   "D:\Games\TheBus.exe" -> {"D:\Games", "TheBus.exe"}
//   "D:\TheBus.exe"       -> {"D:\", "TheBus.exe"}
//   "D:TheBus.exe"        -> {"D:", "TheBus.exe"}
std::pair<std::string, std::string> split_path(std::string_view path);
std::string parent_path(std::string_view path);
std::string last_component(std::string_view path);

// Lower case for comparing against ASCII names: ASCII letters are lowered,
// and so is the one other character whose lower case is an ASCII letter in
// the simple sense (U+212A KELVIN SIGN -> 'k'); all other text is kept.
std::string lower_for_ascii_match(std::string_view text);

}  // namespace velmora::core
