// What every fuzz target shares: a property check that reports the broken
// property and aborts (libFuzzer then saves the input as a finding), and the
// input split into lines for targets that take more than one text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition, what)                                                              \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "fuzz property broken at %s:%d: %s\n", __FILE__, __LINE__, what); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

namespace velmora::fuzz {

inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The first `count` lines of the input (LF-separated); missing ones are
// empty, and the last one takes the rest of the input.
inline std::vector<std::string> input_fields(std::string_view text, std::size_t count) {
    std::vector<std::string> fields;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const std::size_t end = text.find('\n');
        fields.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    fields.emplace_back(text);
    return fields;
}

}  // namespace velmora::fuzz
