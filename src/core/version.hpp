// Launcher version strings ("v1.1.0") read as sequences of integers and
// compared element by element.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"

namespace velmora::core {

// One element of a version sequence: an integer of any size, kept as a sign
// and a normalised decimal digit string ("0" for zero, which is never
// negative; no leading zeros otherwise), so that arbitrarily long parts
// neither overflow nor lose precision.
class VersionNumber {
public:
    VersionNumber() = default;
    VersionNumber(std::int64_t value);  // NOLINT: implicit, so tables read naturally
    // Builds from a sign and decimal digits (leading zeros allowed, at least one digit).
    static VersionNumber from_digits(bool negative, std::string_view digits);

    bool negative() const { return negative_; }
    const std::string& digits() const { return digits_; }
    std::string to_string() const;  // "-12", "0", "99999999999999999999"

    friend bool operator==(const VersionNumber&, const VersionNumber&) = default;
    friend std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b);

private:
    bool negative_ = false;
    std::string digits_ = "0";
};

using VersionTuple = std::vector<VersionNumber>;

// Text form of a sequence, for messages and test output: "(1, 2, 0)".
std::string to_string(const VersionTuple& tuple);

// Parses a version string. Never fails:
//  - the empty text gives (0, 0, 0);
//  - otherwise every leading 'v'/'V' is removed, then blanks at both ends
//    (in that order), and the rest is split at every '.';
//  - each part is read as a decimal integer: surrounding blanks, one optional
//    sign, then ASCII digits only; anything else ("1_000", "+ 1", "1e3")
//    counts as 0.
// "Blanks" are the Unicode white-space characters (is_whitespace in
// core/utf8.hpp). Digits other than ASCII 0-9 are not accepted.
VersionTuple parse_version_tuple(std::string_view v_str);

// True when `server_version` parses to a greater sequence than
// `current_version`. Sequences compare element by element; when one is a
// prefix of the other the longer one is greater.
bool is_newer_version(std::string_view server_version, std::string_view current_version);

// Removes blanks (as above) at both ends of UTF-8 text.
inline std::string_view strip_blanks(std::string_view text) { return strip_whitespace(text); }

}  // namespace velmora::core
