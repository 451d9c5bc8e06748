/*
 * Builds and recognises temporary file names from one table of infixes and extensions, so that
 * writing and reading cannot drift apart. Names are made by joining the app name, a row's infix, a
 * stamp or digest and the row's extension; matches peels the same parts off again. leftover_kind
 * and leftover_stamp both walk the table through matches, and operator< orders the stamps found.
 */
#include "launcher/update/leftover_name.hpp"

#include "core/ascii_case.hpp"

namespace velmora::launcher {
namespace {

struct Pattern {
    LeftoverKind kind;
    std::string_view infix;
    std::string_view extension;
    bool keyed;  // the stamp may also be a digest
};

// Rows that share an infix differ in their extension, and no extension here is the ending of
// another, so a name fits at most one row and the row order does not matter.
constexpr Pattern PATTERNS[] = {
    {LeftoverKind::update_download, "_update_", ".exe", false},
    {LeftoverKind::replacement_script, "_updater_", ".bat", false},
    {LeftoverKind::health_marker, "_updater_", ".ok", false},
    {LeftoverKind::failure_marker, "_updater_", ".failed", false},
    {LeftoverKind::partial_download, "_update_", ".part", true},
    {LeftoverKind::partial_origin, "_update_", ".part.validator", true},
};

const Pattern& pattern_of(LeftoverKind kind) {
    for (const Pattern& pattern : PATTERNS)
        if (pattern.kind == kind) return pattern;
    return PATTERNS[0];
}

// Upper-case digits are refused, so callers that accept either case must lower the text first, as
// is_resumable_key does.
bool is_lower_hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "<digits>" or "<digits>_<digits>", nothing else.
bool is_stamp(std::string_view text) {
    // Splits at the first underscore only: "5_2" passes, while "5_2_1" leaves "2_1", which is not
    // all digits. "5_" fails because all_digits refuses empty text.
    const std::size_t mark = text.find('_');
    if (mark == std::string_view::npos) return all_digits(text);
    return all_digits(text.substr(0, mark)) && all_digits(text.substr(mark + 1));
}

bool matches(std::string_view name, std::string_view app_name, const Pattern& pattern) {
    // At least one character must remain for the stamp, which also keeps the cuts below within the
    // name. With the app name "App", the 15 characters of "App_update_.exe" are refused and the 16
    // of "App_update_7.exe" go on.
    if (name.size() <= app_name.size() + pattern.infix.size() + pattern.extension.size()) return false;
    if (name.substr(0, app_name.size()) != app_name) return false;
    name.remove_prefix(app_name.size());
    if (name.substr(0, pattern.infix.size()) != pattern.infix) return false;
    name.remove_prefix(pattern.infix.size());
    if (name.substr(name.size() - pattern.extension.size()) != pattern.extension) return false;
    name.remove_suffix(pattern.extension.size());
    return is_stamp(name) || (pattern.keyed && is_lower_hex_digest(name));
}

}  // namespace

std::string leftover_name(LeftoverKind kind, std::string_view app_name, std::uint64_t seconds, int counter) {
    const Pattern& pattern = pattern_of(kind);
    std::string name(app_name);
    name += pattern.infix;
    name += std::to_string(seconds);
    if (counter > 0) {
        name += '_';
        name += std::to_string(counter);
    }
    name += pattern.extension;
    return name;
}

bool is_resumable_key(std::string_view expected_sha256) {
    return is_lower_hex_digest(core::ascii_lower(expected_sha256));
}

std::string partial_download_name(std::string_view app_name, std::string_view expected_sha256,
                                  std::uint64_t seconds) {
    const Pattern& pattern = pattern_of(LeftoverKind::partial_download);
    std::string name(app_name);
    name += pattern.infix;
    name += is_resumable_key(expected_sha256) ? core::ascii_lower(expected_sha256) : std::to_string(seconds);
    name += pattern.extension;
    return name;
}

bool operator<(const LeftoverStamp& a, const LeftoverStamp& b) {
    // Compares digits as text, so a run too long for an integer cannot overflow: "9" is below "10"
    // by length, "10" below "12" by text. This holds for numbers without leading zeros, as
    // leftover_name writes them.
    const auto less = [](const std::string& x, const std::string& y) {
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    };
    if (a.seconds != b.seconds) return less(a.seconds, b.seconds);
    return less(a.counter, b.counter);
}

std::optional<LeftoverStamp> leftover_stamp(std::string_view name, std::string_view app_name) {
    for (const Pattern& pattern : PATTERNS) {
        if (!matches(name, app_name, pattern)) continue;
        std::string_view stamp = name.substr(app_name.size() + pattern.infix.size());
        stamp.remove_suffix(pattern.extension.size());
        if (!is_stamp(stamp)) return std::nullopt;  // keyed by a digest: no moment
        const std::size_t mark = stamp.find('_');
        // The plain name counts as "0", which puts it before "_1" of the same second.
        if (mark == std::string_view::npos) return LeftoverStamp{std::string(stamp), "0"};
        return LeftoverStamp{std::string(stamp.substr(0, mark)), std::string(stamp.substr(mark + 1))};
    }
    return std::nullopt;
}

std::optional<LeftoverKind> leftover_kind(std::string_view name, std::string_view app_name) {
    for (const Pattern& pattern : PATTERNS)
        if (matches(name, app_name, pattern)) return pattern.kind;
    return std::nullopt;
}

}  // namespace velmora::launcher
