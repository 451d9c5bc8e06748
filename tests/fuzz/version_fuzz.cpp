// Version texts (two per input, one a line): the order is strict and total.
#include "core/version.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const auto fields = fuzz::input_fields(fuzz::input_text(data, size), 2);
    const std::string& a = fields[0];
    const std::string& b = fields[1];
    const core::VersionTuple ta = core::parse_version_tuple(a);
    const core::VersionTuple tb = core::parse_version_tuple(b);
    FUZZ_CHECK(!ta.empty(), "a version has at least one part");
    FUZZ_CHECK(!core::is_newer_version(a, a), "no version is newer than itself");
    const bool a_newer = core::is_newer_version(a, b);
    const bool b_newer = core::is_newer_version(b, a);
    FUZZ_CHECK(!(a_newer && b_newer), "newer is asymmetric");
    FUZZ_CHECK((a_newer || b_newer) == (ta != tb), "different sequences are ordered, equal ones are not");
    // The parts read back from their own text.
    std::string text;
    for (const core::VersionNumber& part : ta) text += (text.empty() ? "" : ".") + part.to_string();
    FUZZ_CHECK(core::parse_version_tuple(text) == ta, "a sequence's own text reads as the same sequence");
    return 0;
}
