// The Content-Range reader and the resume decision on server-chosen text
// (lines: the Content-Range value, the status, the bytes held, the validator
// sent, the answer's ETag, its Last-Modified, its Content-Encoding, the
// expected size). A value read is a real range and reads back from its
// canonical form; a body is appended only when it is a 206 that continues
// the held bytes to the end of a file of the expected size.
#include "fuzz_check.hpp"
#include "net/resume.hpp"

namespace {

std::uint64_t number(const std::string& digits) {
    std::uint64_t value = 0;
    for (char c : digits.substr(0, 19)) value = value * 10 + (static_cast<unsigned char>(c) % 10);
    return value;
}

std::optional<std::string> present(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const auto fields = fuzz::input_fields(fuzz::input_text(data, size), 8);

    const std::optional<net::ContentRange> range = net::parse_content_range(fields[0]);
    if (range) {
        FUZZ_CHECK(range->first <= range->last, "a range never ends before it starts");
        if (range->complete) FUZZ_CHECK(range->last < *range->complete, "a range lies inside its file");
        FUZZ_CHECK(net::parse_content_range(net::format_content_range(*range)) == range,
                   "a range reads back from its canonical form");
    }

    net::ResponseHead head;
    head.status = static_cast<long>(number(fields[1]) % 1000);
    head.content_range = range;
    head.etag = present(fields[4]);
    head.last_modified = present(fields[5]);
    head.content_encoding = present(fields[6]);
    const net::ResumeAsk asked{number(fields[2]), fields[3],
                               fields[7].empty() ? std::nullopt : std::optional<std::uint64_t>(number(fields[7]))};
    const net::ResumeAction action = net::resume_decision(asked, head);
    if (action == net::ResumeAction::replace) FUZZ_CHECK(head.status == 200, "only a 200 replaces");
    if (action == net::ResumeAction::append) {
        FUZZ_CHECK(head.status == 206 && range, "only a 206 with a range appends");
        FUZZ_CHECK(asked.have > 0 && range->first == asked.have, "an appended range starts at the bytes held");
        FUZZ_CHECK(range->complete && range->last + 1 == *range->complete, "an appended range runs to the end");
        FUZZ_CHECK(!asked.expected_size || *asked.expected_size == *range->complete,
                   "an appended range completes a file of the expected size");
        FUZZ_CHECK(!asked.validator.empty() && (asked.validator == head.etag || asked.validator == head.last_modified),
                   "an appended range carries the validator sent");
    }
    const std::string validator = net::resume_validator(head);
    FUZZ_CHECK(validator.empty() || validator == head.etag || validator == head.last_modified,
               "the validator kept is one the answer carried");
    return 0;
}
