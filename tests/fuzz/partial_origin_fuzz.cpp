// The origin file beside a partial download, as read from disk: a kept
// validator is one If-Range can carry, and what is written back reads as
// the same origin and is the same text.
#include "fuzz_check.hpp"
#include "transfer/partial_origin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string_view text = fuzz::input_text(data, size);
    const auto origin = transfer::read_partial_origin(text);
    if (!origin) return 0;
    FUZZ_CHECK(transfer::is_keepable_validator(origin->validator), "a read validator is keepable");
    FUZZ_CHECK(transfer::format_partial_origin(*origin) == text, "only the writer's own form is read");
    return 0;
}
