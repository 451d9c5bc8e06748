// Steam's app manifest as the support report reads its build: a build it
// gives is 1 to 20 decimal digits, nothing else.
#include <algorithm>

#include "fuzz_check.hpp"
#include "support/game_facts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::optional<std::string> build = support::build_id_from_manifest(fuzz::input_text(data, size));
    if (!build) return 0;
    FUZZ_CHECK(!build->empty() && build->size() <= 20, "1 to 20 characters");
    FUZZ_CHECK(std::all_of(build->begin(), build->end(), [](char c) { return c >= '0' && c <= '9'; }),
               "digits only");
    return 0;
}
