// POSIX path rules as plain text operations: the slash is the only
// separator, a backslash is an ordinary character of a name, and the letter
// case is never changed. Nothing here touches a file system or resolves a
// link.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::core {

// Joins `tail` to `base` with one slash, none after a base that already
// ends in one; an empty base gives `tail` alone.
std::string join_posix_path(std::string_view base, std::string_view tail);
std::string join_posix_path(std::string_view base, std::initializer_list<std::string_view> tails);

// Lexical normalisation: runs of slashes collapse to one, "." components go,
// ".." removes the component before it (directly under the root it is
// dropped, at the start of a relative path it stays), a trailing slash goes
// except the root's own; an empty result is "." (or "/" for a rooted path).
std::string normalize_posix_path(std::string_view path);

// True when the path starts at the root ("/...").
bool is_absolute_posix_path(std::string_view path);

// The folder and the last component: the folder loses its trailing slashes
// unless it is the root; the last component is what follows the last slash.
//   "/home/deck/The Bus" -> {"/home/deck", "The Bus"}
//   "/The Bus"           -> {"/", "The Bus"}
//   "The Bus"            -> {"", "The Bus"}
std::pair<std::string, std::string> split_posix_path(std::string_view path);

// The pieces between slashes, empty pieces included: "/a/" gives {"", "a", ""}.
std::vector<std::string> split_at_slashes(std::string_view path);

}  // namespace velmora::core
