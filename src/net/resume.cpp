/*
 * Decides from an answer's head alone whether its body may be joined to a partial file; no file or
 * network is touched. resume_validator picks what to store when a download starts, and
 * resume_decision later checks that value against the answer to the range request.
 * parse_content_range supplies the checked numbers, using small helpers that consume the text from
 * the front. Doubt leads to a restart, which costs a new download but never mixes bytes.
 */
#include "net/resume.hpp"

#include <limits>

namespace velmora::net {

namespace {

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads a run of at least one decimal digit from the front of `text`;
// nullopt for none or a value beyond 64 bits.
std::optional<std::uint64_t> take_number(std::string_view& text) {
    std::size_t used = 0;
    std::uint64_t value = 0;
    while (used < text.size() && is_digit(text[used])) {
        const auto digit = static_cast<std::uint64_t>(text[used] - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently: after
        // 1844674407370955161 a digit 5 still fits (the 64-bit maximum), while a 6 is refused.
        if (value > (MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        ++used;
    }
    if (used == 0) return std::nullopt;
    // The text shrinks only on success; after nullopt it is unchanged.
    text.remove_prefix(used);
    return value;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

bool is_weak_etag(std::string_view value) { return value.size() >= 2 && value.substr(0, 2) == "W/"; }
bool is_etag(std::string_view value) { return is_weak_etag(value) || (!value.empty() && value.front() == '"'); }

// Offsets count stored bytes, so a body in a coding such as gzip cannot continue the file. An
// absent, empty or "identity" coding passes, in any letter case.
bool sent_as_stored(const ResponseHead& head) {
    if (!head.content_encoding) return true;
    std::string encoding;
    for (char c : *head.content_encoding) encoding += lower(c);
    return encoding.empty() || encoding == "identity";
}

// The 206 carries the representation the validator named.
bool same_representation(const std::string& validator, const ResponseHead& head) {
    if (validator.empty() || is_weak_etag(validator)) return false;  // If-Range needs a strong validator
    // The validator's form selects the header to compare. Both comparisons are exact text, so the
    // same date written differently does not match.
    if (is_etag(validator)) return head.etag && *head.etag == validator;
    return head.last_modified && *head.last_modified == validator;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (value.size() < unit.size()) return std::nullopt;
    for (std::size_t i = 0; i < unit.size(); ++i)
        if (lower(value[i]) != unit[i]) return std::nullopt;
    value.remove_prefix(unit.size());

    ContentRange range;
    const auto first = take_number(value);
    if (!first || !take(value, '-')) return std::nullopt;
    const auto last = take_number(value);
    if (!last || !take(value, '/')) return std::nullopt;
    range.first = *first;
    range.last = *last;
    if (!take(value, '*')) {
        range.complete = take_number(value);
        if (!range.complete) return std::nullopt;
    }
    // Leftover text is refused, even a trailing space after "bytes 0-9/10".
    if (!value.empty() || range.first > range.last) return std::nullopt;
    // The last position is inclusive and counts from 0: "0-9/10" is valid, "0-10/10" is not.
    if (range.complete && range.last >= *range.complete) return std::nullopt;
    return range;
}

std::string format_content_range(const ContentRange& range) {
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
           (range.complete ? std::to_string(*range.complete) : std::string("*"));
}

ResumeAction resume_decision(const ResumeAsk& asked, const ResponseHead& head) {
    // A 200 is settled first because it needs no validator or range: the whole file is in the
    // body.
    if (head.status == 200) return ResumeAction::replace;
    if (head.status != 206 || asked.have == 0 || !head.content_range || !sent_as_stored(head) ||
        !same_representation(asked.validator, head))
        return ResumeAction::restart;
    const ContentRange& range = *head.content_range;
    // With 100 bytes held, "bytes 100-249/250" fits: it starts at 100 and 249 + 1 is 250. An
    // unknown complete length ("*") restarts, as the end cannot be confirmed.
    if (range.first != asked.have || !range.complete || range.last + 1 != *range.complete)
        return ResumeAction::restart;
    if (asked.expected_size && *asked.expected_size != *range.complete) return ResumeAction::restart;
    // For 100-249 the announced length must be 249 - 100 + 1 = 150; an absent length is accepted.
    if (head.content_length && *head.content_length != range.last - range.first + 1) return ResumeAction::restart;
    return ResumeAction::append;
}

std::string resume_validator(const ResponseHead& head) {
    // Only a quoted strong tag is kept, the form same_representation recognises as an ETag; a weak
    // or unquoted one falls back to the date.
    if (head.etag && !head.etag->empty() && !is_weak_etag(*head.etag) && head.etag->front() == '"') return *head.etag;
    if (head.last_modified && !head.last_modified->empty()) return *head.last_modified;
    return {};
}

}  // namespace velmora::net
