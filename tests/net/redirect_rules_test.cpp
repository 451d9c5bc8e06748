// The redirect rules on addresses libcurl reads in unusual ways.
#include <gtest/gtest.h>

#include <string>

#include "net/redirect.hpp"

namespace velmora::testing {
namespace {

TEST(RedirectRules, AFollowedLocationIsAnAddressThatReadsAgain) {
    struct Case {
        const char* base;
        const char* location;
    };
    const Case cases[] = {
        {"htqt://a./", "http:/%%7Fz08"},  // found by fuzzing: resolved to an address libcurl then refused
        {"http://example.com/a/b", "../c?d=1"},
        {"https://example.com/", "//cdn.example.net/x.exe"},
    };
    for (const Case& c : cases) {
        const auto next = net::resolve_location(c.base, c.location);
        if (next) {
            EXPECT_FALSE(net::scheme_of(*next).empty()) << c.base << " + " << c.location << " -> " << *next;
        }
    }
    EXPECT_EQ(net::resolve_location("http://example.com/a/b", "../c?d=1"), "http://example.com/c?d=1");
    EXPECT_EQ(net::resolve_location("https://example.com/", "//cdn.example.net/x.exe"),
              "https://cdn.example.net/x.exe");
}

}  // namespace
}  // namespace velmora::testing
