// Loading libcurl on demand: a library that is missing, or is not libcurl,
// gives a reason instead of a table with holes.
#include <gtest/gtest.h>

#include <string>

#include "net/curl_functions.hpp"

namespace velmora::testing {
namespace {

#if defined(VELMORA_CURL_ON_DEMAND)
TEST(CurlFunctions, AMissingOrForeignLibraryIsReported) {
    struct Case {
        const char* file;
        const char* reason;  // expected in the error
    };
    const Case cases[] = {
        {"libvelmora-no-such-library.so.0", "libvelmora-no-such-library.so.0"},
        {"libm.so.6", "libm.so.6 has no curl_global_init"},
    };
    for (const Case& c : cases) {
        std::string error;
        net::load_curl_functions(c.file, error);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
    }
}

TEST(CurlFunctions, TheSystemsLibcurlGivesEveryFunction) {
    std::string error;
    const net::CurlFunctions functions = net::load_curl_functions(net::LIBCURL, error);
    EXPECT_EQ(error, "");
#define VELMORA_EXPECT_FUNCTION(name) EXPECT_NE(functions.name, nullptr) << "curl_" #name;
    VELMORA_CURL_FUNCTIONS(VELMORA_EXPECT_FUNCTION)
#undef VELMORA_EXPECT_FUNCTION
}
#endif

}  // namespace
}  // namespace velmora::testing
