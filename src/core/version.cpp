/*
 * Reads version strings as sequences of integers and orders them. A reader hands out one part at a
 * time, and both the full parse and the newer-than test draw on it, so they treat odd input alike.
 * Numbers are held as sign and digit text and compared by length before content, so a part may
 * have more digits than a machine integer holds.
 */
#include "core/version.hpp"

#include <algorithm>

namespace velmora::core {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One part read as a decimal integer; anything that is not one counts as 0.
VersionNumber parse_part(std::string_view part) {
    part = strip_whitespace(part);
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_digit)) return VersionNumber{};
    return VersionNumber::from_digits(negative, part);
}

}  // namespace

VersionNumber::VersionNumber(std::int64_t value) {
    negative_ = value < 0;
    // Negated in unsigned arithmetic, because the lowest int64 value has no positive counterpart
    // in the signed type.
    std::uint64_t magnitude = negative_ ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    digits_.clear();
    // Runs at least once, so 0 becomes "0"; digits come out lowest first and are reversed below.
    do {
        digits_ += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::reverse(digits_.begin(), digits_.end());
}

VersionNumber VersionNumber::from_digits(bool negative, std::string_view digits) {
    const auto first = digits.find_first_not_of('0');
    VersionNumber number;
    if (first == std::string_view::npos) return number;  // zero, never negative
    number.digits_.assign(digits.substr(first));
    number.negative_ = negative;
    return number;
}

std::string VersionNumber::to_string() const { return negative_ ? "-" + digits_ : digits_; }

std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b) {
    if (a.negative_ != b.negative_) return a.negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
    // Without leading zeros the longer digit text is the larger number: "10" beats "9", which a
    // plain text comparison would reverse.
    std::strong_ordering magnitude = a.digits_.size() <=> b.digits_.size();
    if (magnitude == std::strong_ordering::equal) {
        const int c = a.digits_.compare(b.digits_);
        magnitude = c < 0 ? std::strong_ordering::less
                          : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    // Swapping the sides flips the order for negatives: 12 against 3 is greater, so -12 against -3
    // is less.
    return a.negative_ ? 0 <=> magnitude : magnitude;
}

std::string to_string(const VersionTuple& tuple) {
    std::string text = "(";
    for (std::size_t i = 0; i < tuple.size(); ++i) {
        if (i > 0) text += ", ";
        text += tuple[i].to_string();
    }
    return text + ")";
}

namespace {

// The parts of a version string, read one at a time.
class PartReader {
public:
    explicit PartReader(std::string_view v_str) {
        if (v_str.empty()) {
            rest_ = "0.0.0";
            return;
        }
        // The letters go before the blanks: " v1.2" keeps its v, so its first part counts as 0 and
        // the result is (0, 2).
        const auto first = v_str.find_first_not_of("vV");
        rest_ = strip_whitespace(first == std::string_view::npos ? std::string_view{} : v_str.substr(first));
    }
    bool done() const { return done_; }
    VersionNumber next() {
        const auto dot = rest_.find('.');
        // A final dot leaves an empty last part that counts as 0, so "1." reads as (1, 0).
        const VersionNumber part = parse_part(rest_.substr(0, dot));
        if (dot == std::string_view::npos)
            done_ = true;
        else
            rest_.remove_prefix(dot + 1);
        return part;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

}  // namespace

VersionTuple parse_version_tuple(std::string_view v_str) {
    VersionTuple tuple;
    for (PartReader reader(v_str); !reader.done();) tuple.push_back(reader.next());
    return tuple;
}

// Compares part by part without building the sequences, so that a very long
// version string costs no more memory than its longest part.
bool is_newer_version(std::string_view server_version, std::string_view current_version) {
    PartReader server(server_version);
    PartReader current(current_version);
    while (!server.done() && !current.done()) {
        const auto order = server.next() <=> current.next();
        if (order != 0) return order > 0;
    }
    // Here all shared parts were equal: "1.2.0" is newer than "1.2", but not the reverse.
    return !server.done();  // the longer sequence wins; equal ones are not newer
}

}  // namespace velmora::core
