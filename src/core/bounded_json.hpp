// The one JSON reader for outside input (backend replies, the settings
// file): limits on nesting, on the number of values and on the size of the
// text, enforced while the text is read, so that no value deeper or larger
// than the limits is ever built. A deep value is dangerous even after a
// successful parse: copying or writing it out recurses once per level.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::core {

struct JsonLimits {
    std::size_t max_depth = 128;          // open arrays and objects at once
    std::size_t max_values = 250'000;     // every value, containers included
    std::size_t max_bytes = 8 * 1024 * 1024;  // the text itself
};

inline constexpr JsonLimits DEFAULT_JSON_LIMITS{};

// A text that exceeds one of the limits.
class JsonLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value the text holds. Throws nlohmann::json::parse_error for a text
// that is not JSON and JsonLimitError for one over the limits (both derive
// from std::exception).
nlohmann::json parse_bounded_json(std::string_view text, const JsonLimits& limits = DEFAULT_JSON_LIMITS);

// The same with object members kept in the order read.
nlohmann::ordered_json parse_bounded_ordered_json(std::string_view text,
                                                  const JsonLimits& limits = DEFAULT_JSON_LIMITS);

}  // namespace velmora::core
