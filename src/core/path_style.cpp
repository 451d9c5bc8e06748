/*
 * Sends each path operation to the POSIX or the Windows rules, by the style passed with the call.
 * No style is stored, so a caller must pass the same one for a path throughout.
 */
#include "core/path_style.hpp"

#include "core/posix_path.hpp"
#include "core/windows_path.hpp"

namespace velmora::core {

char path_separator(PathStyle style) { return style == PathStyle::posix ? '/' : PATH_SEPARATOR; }

std::string join_path(PathStyle style, std::string_view base, std::string_view tail) {
    // The call without a style picks the Windows overload, so this is no recursion; normalize_path
    // and split_path do the same.
    return style == PathStyle::posix ? join_posix_path(base, tail) : join_path(base, tail);
}

std::string join_path(PathStyle style, std::string_view base, std::initializer_list<std::string_view> tails) {
    return style == PathStyle::posix ? join_posix_path(base, tails) : join_path(base, tails);
}

std::string normalize_path(PathStyle style, std::string_view path) {
    return style == PathStyle::posix ? normalize_posix_path(path) : normalize_path(path);
}

std::pair<std::string, std::string> split_path(PathStyle style, std::string_view path) {
    return style == PathStyle::posix ? split_posix_path(path) : split_path(path);
}

// Builds both halves and drops one; call split_path where both are needed.
std::string parent_path(PathStyle style, std::string_view path) { return split_path(style, path).first; }

std::string last_component(PathStyle style, std::string_view path) { return split_path(style, path).second; }

std::vector<std::string> split_at_separators(PathStyle style, std::string_view normalized) {
    return style == PathStyle::posix ? split_at_slashes(normalized) : split_at_backslashes(normalized);
}

}  // namespace velmora::core
