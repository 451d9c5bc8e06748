/*
 * Judges from the text alone whether a Windows path stays beneath the folder it is joined to. The
 * whole path is screened for NUL, colon and a leading separator, then cut into components, which
 * are tested one by one, also against the device names. Nothing is looked up on disk and the path
 * is not rewritten.
 */
#include "core/relative_path.hpp"

#include <string>

#include "core/ascii_case.hpp"
#include "core/windows_path.hpp"

namespace velmora::core {

bool is_device_name(std::string_view component) {
    // Cut at the first dot, so "nul.tar.gz" is tested as "NUL"; without a dot, npos makes substr
    // take it all.
    std::string base = ascii_upper(component.substr(0, component.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* name : fixed)
        if (base == name) return true;
    const bool com_or_lpt = base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0;
    if (base.size() == 4 && com_or_lpt) return base[3] >= '0' && base[3] <= '9';
    // COM and LPT with a superscript digit (U+00B9, U+00B2, U+00B3).
    if (base.size() == 5 && com_or_lpt)
        return base[3] == '\xC2' && (base[4] == '\xB9' || base[4] == '\xB2' || base[4] == '\xB3');
    return false;
}

bool is_safe_relative_path(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos)
        return false;
    if (is_path_separator(path.front())) return false;  // rooted, or a network path
    bool names_something = false;
    std::size_t start = 0;
    // With <=, the empty piece after a final separator still gets a turn: for "a/" start goes 0,
    // 2, 3.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_path_separator(path[end])) ++end;
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        // Windows drops trailing dots and blanks: ".. " and "..." name the
        // parent or nothing.
        std::string_view trimmed = component;
        while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.remove_suffix(1);
        if (trimmed.empty() || is_device_name(component)) return false;
        names_something = true;
    }
    return names_something;
}

}  // namespace velmora::core
