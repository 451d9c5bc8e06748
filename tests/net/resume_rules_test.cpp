// The pure rules of a resumed download: the Content-Range reader and the
// decision whether an answer's body continues a partial file.
#include "net/resume.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace velmora::testing {
namespace {

using net::ContentRange;
using net::ResumeAction;

TEST(ContentRangeTest, ReadsOnlyTheWellFormedSatisfiedForm) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* value;
        std::optional<ContentRange> expected;
    } cases[] = {
        {"bytes 0-99/100", ContentRange{0, 99, 100}},
        {"bytes 1048576-2097151/2097152", ContentRange{1048576, 2097151, 2097152}},
        {"BYTES 5-5/6", ContentRange{5, 5, 6}},
        {"bytes 10-19/*", ContentRange{10, 19, std::nullopt}},
        {"bytes 007-9/10", ContentRange{7, 9, 10}},
        {"bytes 0-18446744073709551614/18446744073709551615", ContentRange{0, max - 1, max}},
        // refused
        {"bytes 0-18446744073709551615/18446744073709551616", std::nullopt},  // beyond 64 bits
        {"bytes */100", std::nullopt},          // unsatisfied form
        {"bytes 0-99/99", std::nullopt},        // last beyond the complete length
        {"bytes 0-100/100", std::nullopt},
        {"bytes 9-1/100", std::nullopt},        // first after last
        {"bytes 0-99/0", std::nullopt},
        {"bytes -1-99/100", std::nullopt},
        {"bytes +1-99/100", std::nullopt},
        {"bytes 0 -99/100", std::nullopt},
        {"bytes  0-99/100", std::nullopt},      // two spaces
        {"bytes=0-99/100", std::nullopt},       // the request's syntax
        {"bytes 0-99/100 ", std::nullopt},
        {"bytes 0-99/100,5", std::nullopt},
        {"bytes 0-99", std::nullopt},
        {"bytes 0-/100", std::nullopt},
        {"bytes -99/100", std::nullopt},
        {"bytes 0x0-0x9/100", std::nullopt},
        {"items 0-99/100", std::nullopt},
        {"bytes", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(net::parse_content_range(c.value), c.expected);
        if (c.expected) {
            EXPECT_EQ(net::parse_content_range(net::format_content_range(*c.expected)), c.expected);
        }
    }
}

// A head as a range request for the rest of a 1000-byte file from byte 400,
// sent with the ETag "\"v1\"", gets it when all is well.
net::ResponseHead good_206() {
    net::ResponseHead head;
    head.status = 206;
    head.content_length = 600;
    head.content_range = ContentRange{400, 999, 1000};
    head.etag = "\"v1\"";
    head.last_modified = "Wed, 01 Jan 2025 12:00:00 GMT";
    return head;
}

TEST(ResumeDecisionTest, AppendsOnlyTheExactRestOfTheSameFile) {
    const net::ResumeAsk asked{400, "\"v1\"", 1000};
    const struct {
        const char* name;
        std::function<void(net::ResumeAsk&, net::ResponseHead&)> change;
        ResumeAction expected;
    } cases[] = {
        {"the rest of the same file", [](auto&, auto&) {}, ResumeAction::append},
        {"size not known beforehand", [](auto& a, auto&) { a.expected_size.reset(); }, ResumeAction::append},
        {"no announced length", [](auto&, auto& h) { h.content_length.reset(); }, ResumeAction::append},
        {"validator a date",
         [](auto& a, auto& h) {
             a.validator = "Wed, 01 Jan 2025 12:00:00 GMT";
             h.etag.reset();
         },
         ResumeAction::append},
        {"identity encoding named", [](auto&, auto& h) { h.content_encoding = "Identity"; }, ResumeAction::append},
        // the whole file instead
        {"200: the server ignored the range", [](auto&, auto& h) { h.status = 200; }, ResumeAction::replace},
        {"200 with a new ETag",
         [](auto&, auto& h) {
             h.status = 200;
             h.etag = "\"v2\"";
             h.content_range.reset();
         },
         ResumeAction::replace},
        // nothing usable
        {"206 with a changed ETag", [](auto&, auto& h) { h.etag = "\"v2\""; }, ResumeAction::restart},
        {"206 without an ETag", [](auto&, auto& h) { h.etag.reset(); }, ResumeAction::restart},
        {"206 with a changed date",
         [](auto& a, auto& h) {
             a.validator = "Wed, 01 Jan 2025 12:00:00 GMT";
             h.last_modified = "Thu, 02 Jan 2025 12:00:00 GMT";
         },
         ResumeAction::restart},
        {"a weak ETag sent",
         [](auto& a, auto& h) {
             a.validator = "W/\"v1\"";
             h.etag = "W/\"v1\"";
         },
         ResumeAction::restart},
        {"no validator sent", [](auto& a, auto&) { a.validator.clear(); }, ResumeAction::restart},
        {"starts before what is held", [](auto&, auto& h) { h.content_range = ContentRange{0, 999, 1000}; },
         ResumeAction::restart},
        {"starts after what is held", [](auto&, auto& h) { h.content_range = ContentRange{500, 999, 1000}; },
         ResumeAction::restart},
        {"stops before the end", [](auto&, auto& h) { h.content_range = ContentRange{400, 899, 1000}; },
         ResumeAction::restart},
        {"complete length unknown", [](auto&, auto& h) { h.content_range = ContentRange{400, 999, std::nullopt}; },
         ResumeAction::restart},
        {"another size than expected", [](auto& a, auto&) { a.expected_size = 1200; }, ResumeAction::restart},
        {"length not that of the range", [](auto&, auto& h) { h.content_length = 601; }, ResumeAction::restart},
        {"no Content-Range (or a malformed one)", [](auto&, auto& h) { h.content_range.reset(); },
         ResumeAction::restart},
        {"encoded body", [](auto&, auto& h) { h.content_encoding = "gzip"; }, ResumeAction::restart},
        {"nothing held",
         [](auto& a, auto& h) {
             a.have = 0;
             h.content_range = ContentRange{0, 999, 1000};
         },
         ResumeAction::restart},
        {"204", [](auto&, auto& h) { h.status = 204; }, ResumeAction::restart},
        {"416", [](auto&, auto& h) { h.status = 416; }, ResumeAction::restart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::ResumeAsk a = asked;
        net::ResponseHead h = good_206();
        c.change(a, h);
        EXPECT_EQ(net::resume_decision(a, h), c.expected);
    }
}

TEST(ResumeDecisionTest, KeepsTheStrongETagElseTheDateAsTheValidator) {
    net::ResponseHead head = good_206();
    EXPECT_EQ(net::resume_validator(head), "\"v1\"");
    head.etag = "W/\"v1\"";
    EXPECT_EQ(net::resume_validator(head), "Wed, 01 Jan 2025 12:00:00 GMT");
    head.etag.reset();
    EXPECT_EQ(net::resume_validator(head), "Wed, 01 Jan 2025 12:00:00 GMT");
    head.last_modified.reset();
    EXPECT_EQ(net::resume_validator(head), "");
}

}  // namespace
}  // namespace velmora::testing
