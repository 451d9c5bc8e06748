/*
 * Renders JSON values as text for a label. field_text picks a field and hands it to value_text,
 * which chooses by JSON type: strings go through one_line, floating-point numbers through
 * float_text, and arrays and objects are dumped and then put on one line. Their nesting is
 * measured before the dump, with a stack on the heap, so that a deep value cannot exhaust the call
 * stack.
 */
#include "core/display_text.hpp"

#include <utility>
#include <vector>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace velmora::core {

// Takes the shortest digits from to_chars, strips the sign and the point, and sets the point anew.
// 150 arrives as 1.5e+02: the digits are "15" and `point` is 3, so one zero and ".0" follow, which
// gives "150.0".
std::string float_text(double value) {
    if (std::isnan(value)) return "nan";
    // NaN and the infinities must leave before the parsing below, which relies on an 'e' in the
    // text.
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form: "-1.499e+02".
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));

    std::string text;
    std::size_t at = 0;
    if (scientific[0] == '-') {
        text += '-';
        at = 1;
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (std::size_t i = at; i < e; ++i)
        if (scientific[i] != '.') digits += scientific[i];
    // "+02" / "-05": to_chars writes no terminator, so read only what it wrote.
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    // from_chars accepts a minus sign but no plus sign.
    if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // The point stands `point` digits after the first one (0.d1d2... x 10^point).
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    // The bounds of plain notation: 0.0001 has point -3 and 1e15 has point 16, so both stay plain,
    // while 0.00001 (point -4) and 1e16 (point 17) take an exponent.
    if (point > -4 && point <= 16) {
        // 0.0015 has the digits "15" and point -2, so two zeros go between "0." and the digits.
        if (point <= 0) {
            text += "0.";
            text.append(static_cast<std::size_t>(-point), '0');
            text += digits;
        } else if (point >= count) {
            // Zero also comes here: one digit and point 1 give "0.0".
            text += digits;
            text.append(static_cast<std::size_t>(point - count), '0');
            text += ".0";
        } else {
            // The point falls inside the digits: "1499" with point 3 gives "149.9".
            text += digits.substr(0, static_cast<std::size_t>(point));
            text += '.';
            text += digits.substr(static_cast<std::size_t>(point));
        }
        return text;
    }
    text += digits[0];
    if (count > 1) {
        text += '.';
        text += digits.substr(1);
    }
    text += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
    return text;
}

namespace {

// Walks the value with its own stack instead of recursion. The outermost value has depth 0, so a
// limit of 32 lets 32 containers inside one another pass and reports the 33rd, even an empty one.
bool nested_deeper_than(const nlohmann::json& value, std::size_t limit) {
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        // The entry is copied, not referenced, because pop_back destroys it.
        auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured()) continue;
        if (depth == limit) return true;
        for (const nlohmann::json& child : *current) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

// The text on one line: each line break (CR LF, CR, LF, VT, FF, NEL, and
// the Unicode line and paragraph separators) becomes one blank.
std::string one_line(const std::string& text) {
    // Quick way out for the common case. 0xC2 and 0xE2 are the first bytes of NEL and of the two
    // Unicode separators but also of other characters, so finding one only means that the loop has
    // to look closer.
    if (text.find_first_of("\r\n\v\f\xC2\xE2") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = std::string_view(text).substr(i);
        if (rest.starts_with("\r\n")) {
            out += ' ';
            // Steps over the LF, so that CR LF gives one blank and not two.
            ++i;
        } else if (rest[0] == '\r' || rest[0] == '\n' || rest[0] == '\v' || rest[0] == '\f') {
            out += ' ';
        } else if (rest.starts_with("\xC2\x85")) {
            out += ' ';
            // The loop's own ++i passes the first byte of the sequence; only the remaining ones
            // are skipped here and below.
            i += 1;
        } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            out += ' ';
            i += 2;
        } else {
            out += rest[0];
        }
    }
    return out;
}

}  // namespace

std::string field_text(const nlohmann::json& record, const char* key, std::string_view fallback) {
    // An array, a number or null has no fields and gives the fallback as well.
    if (!record.is_object()) return std::string(fallback);
    auto found = record.find(key);
    if (found == record.end()) return std::string(fallback);
    return value_text(*found);
}

std::string value_text(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return {};
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object:
            if (nested_deeper_than(value, MAX_SHOWN_NESTING)) return value.is_array() ? "[…]" : "{…}";
            // The dump escapes the control characters but keeps NEL and the
            // Unicode line and paragraph separators of nested strings.
            return one_line(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        case nlohmann::json::value_t::string:
            // A string on its own is not dumped, so it gets no quotes or escapes, and bytes that
            // are not UTF-8 pass through unchanged.
            return one_line(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            // Kept apart from the signed case because values above 9223372036854775807 do not fit
            // std::int64_t.
            return std::to_string(value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return float_text(value.get<double>());
        default:
            return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace velmora::core
