// The code page 1254 encoder: only bytes the code page defines come out,
// never more bytes than went in, and ASCII passes unchanged.
#include "core/cp1254.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string_view input = fuzz::input_text(data, size);
    const std::string encoded = core::utf8_to_cp1254(input);
    FUZZ_CHECK(encoded.size() <= input.size(), "encoding never grows the text");
    for (char c : encoded) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte != 0x81 && byte != 0x8D && byte != 0x8E && byte != 0x8F && byte != 0x90 && byte != 0x9D &&
                       byte != 0x9E,
                   "no byte outside code page 1254");
    }
    bool ascii = true;
    for (char c : input) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) FUZZ_CHECK(encoded == input, "ASCII passes unchanged");
    return 0;
}
