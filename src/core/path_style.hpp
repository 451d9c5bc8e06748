// The path rules of the host the launcher serves: Windows rules (backslash,
// drive letters) on Windows and wherever Windows folders are stood in for by
// a drive mapping, POSIX rules on a native Linux desktop. The platform says
// which style its paths have; code that forms, cleans or splits paths picks
// the rules through it, so the same search and the same views work on both.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::core {

enum class PathStyle { windows, posix };

// '\\' or '/'.
char path_separator(PathStyle style);

std::string join_path(PathStyle style, std::string_view base, std::string_view tail);
std::string join_path(PathStyle style, std::string_view base, std::initializer_list<std::string_view> tails);
std::string normalize_path(PathStyle style, std::string_view path);
std::pair<std::string, std::string> split_path(PathStyle style, std::string_view path);
std::string parent_path(PathStyle style, std::string_view path);
std::string last_component(PathStyle style, std::string_view path);
// The pieces between separators of a normalised path, empty pieces included
// (a rooted POSIX path starts with an empty piece).
std::vector<std::string> split_at_separators(PathStyle style, std::string_view normalized);

}  // namespace velmora::core
