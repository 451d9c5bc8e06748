/*
 * Builds and recognises file names made of an app name, an infix, a numeric stamp and an
 * extension. Both directions use the same PATTERNS table, so a name that leftover_name builds is
 * recognised by leftover_kind when given the same app name.
 */
#include "launcher/leftover_name.hpp"

namespace velmora::launcher {
namespace {

struct Pattern {
    LeftoverKind kind;
    std::string_view infix;
    std::string_view extension;
};

constexpr Pattern PATTERNS[] = {
    {LeftoverKind::update_download, "_update_", ".exe"},
    {LeftoverKind::replacement_script, "_updater_", ".bat"},
};

// The index relies on the order of PATTERNS; reordering the table or adding a kind means changing
// this too.
const Pattern& pattern_of(LeftoverKind kind) { return PATTERNS[kind == LeftoverKind::update_download ? 0 : 1]; }

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "<digits>" or "<digits>_<digits>", nothing else.
bool is_stamp(std::string_view text) {
    // Splits at the first mark only. In "17_2_3" the second half is "2_3", which all_digits
    // refuses, and "17_" fails on its empty half.
    const std::size_t mark = text.find('_');
    if (mark == std::string_view::npos) return all_digits(text);
    return all_digits(text.substr(0, mark)) && all_digits(text.substr(mark + 1));
}

bool matches(std::string_view name, std::string_view app_name, const Pattern& pattern) {
    // Leaves at least one character for the stamp and keeps the cuts below within the name.
    if (name.size() <= app_name.size() + pattern.infix.size() + pattern.extension.size()) return false;
    if (name.substr(0, app_name.size()) != app_name) return false;
    name.remove_prefix(app_name.size());
    if (name.substr(0, pattern.infix.size()) != pattern.infix) return false;
    name.remove_prefix(pattern.infix.size());
    if (name.substr(name.size() - pattern.extension.size()) != pattern.extension) return false;
    name.remove_suffix(pattern.extension.size());
    return is_stamp(name);
}

}  // namespace

std::string leftover_name(LeftoverKind kind, std::string_view app_name, std::uint64_t seconds, int counter) {
    const Pattern& pattern = pattern_of(kind);
    std::string name(app_name);
    name += pattern.infix;
    name += std::to_string(seconds);
    // "App" with seconds 17 gives "App_update_17.exe" for counter 0 and "App_update_17_2.exe" for
    // counter 2.
    if (counter > 0) {
        name += '_';
        name += std::to_string(counter);
    }
    name += pattern.extension;
    return name;
}

std::optional<LeftoverKind> leftover_kind(std::string_view name, std::string_view app_name) {
    for (const Pattern& pattern : PATTERNS)
        if (matches(name, app_name, pattern)) return pattern.kind;
    return std::nullopt;
}

}  // namespace velmora::launcher
