// The origin file kept beside a partial download: written and read back,
// and every text that is not the writer's own form refused.
#include <gtest/gtest.h>

#include <string>

#include "transfer/partial_origin.hpp"

namespace velmora::testing {
namespace {

using transfer::PartialOrigin;

TEST(PartialOrigin, ReadsBackWhatItWrites) {
    for (const PartialOrigin& origin :
         {PartialOrigin{"\"v3-209715200\"", 209715200}, PartialOrigin{"Wed, 01 Jan 2025 12:00:00 GMT", std::nullopt},
          PartialOrigin{"\"\"", 0}}) {
        const std::string text = transfer::format_partial_origin(origin);
        EXPECT_EQ(transfer::read_partial_origin(text), origin) << text;
    }
    EXPECT_EQ(transfer::format_partial_origin({"\"a\"", 12}), "velmora-partial-v1\n\"a\"\n12\n");
}

TEST(PartialOrigin, RefusesEveryOtherText) {
    const std::string long_validator(transfer::MAX_VALIDATOR_BYTES + 1, 'e');
    for (const std::string& text : {
             std::string(),
             std::string("velmora-partial-v1\n"),
             std::string("velmora-partial-v2\n\"a\"\n1\n"),
             std::string("velmora-partial-v1\n\"a\"\n1"),          // no last line end
             std::string("velmora-partial-v1\n\"a\"\n1\n\n"),      // more after it
             std::string("velmora-partial-v1\r\n\"a\"\r\n1\r\n"),  // CR LF
             std::string("velmora-partial-v1\n\n1\n"),             // no validator
             std::string("velmora-partial-v1\n\"a\"\n01\n"),       // leading zero
             std::string("velmora-partial-v1\n\"a\"\n-1\n"),
             std::string("velmora-partial-v1\n\"a\"\n18446744073709551616\n"),  // 2^64
             std::string("velmora-partial-v1\n\"a\tb\"\n1\n"),                  // a control character
             std::string("velmora-partial-v1\n\"\xc3\xa7\"\n1\n"),              // not ASCII
             "velmora-partial-v1\n" + long_validator + "\n1\n",
         }) {
        EXPECT_FALSE(transfer::read_partial_origin(text)) << text;
    }
    EXPECT_THROW(transfer::format_partial_origin({"", 1}), std::invalid_argument);
    EXPECT_THROW(transfer::format_partial_origin({"a\nb", 1}), std::invalid_argument);
}

}  // namespace
}  // namespace velmora::testing
