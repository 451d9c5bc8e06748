// Resuming a partial download, the pure part: reading a Content-Range value,
// and deciding from the head of the answer to a range request whether its
// body continues the partial file, replaces it, or cannot be used. The rule
// is strict so that old and new bytes never mix: only a 206 that continues
// exactly where the partial file ends, for the same representation (same
// validator, same complete length, bytes as stored), is appended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace velmora::net {

// "bytes {first}-{last}/{complete}" or "bytes {first}-{last}/*": the unit in
// any letter case, one space, decimal digits only, first <= last and last <
// complete. Anything else, the unsatisfied form "bytes */{complete}"
// included, is nullopt.
std::optional<ContentRange> parse_content_range(std::string_view value);

// The value parse_content_range reads back to `range`.
std::string format_content_range(const ContentRange& range);

// What was asked: the bytes already held, the validator sent in If-Range
// (an ETag as received, quotes included, or a Last-Modified date), and the
// file's size when the caller knows it (from a signed list, or from the
// answer that started the partial file).
struct ResumeAsk {
    std::uint64_t have = 0;
    std::string validator;
    std::optional<std::uint64_t> expected_size;
};

enum class ResumeAction {
    append,    // a 206 with exactly the rest: append the body at `have`
    replace,   // a 200: the body is the whole file; write it from byte 0
    restart,   // anything else: drop the partial file and this body, ask again from zero
};

// Append only after a 206 whose Content-Range starts at `have`, runs to the
// end of a complete length that matches `expected_size` (when given) and
// the announced length, for a body sent as stored and carrying the strong
// validator that was sent (its ETag, or its Last-Modified date when the
// validator was a date). A 200 replaces; every other answer, and any
// mismatch, restarts. Nothing is appended without a validator, or for
// `have` 0.
ResumeAction resume_decision(const ResumeAsk& asked, const ResponseHead& head);

// The validator to keep beside a partial file started by `head`: its strong
// ETag, else its Last-Modified date; empty when it has neither (such a file
// cannot be resumed).
std::string resume_validator(const ResponseHead& head);

}  // namespace velmora::net
