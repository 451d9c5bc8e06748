// JSON values from the backend turned into the one line a label shows: texts
// as they are but for line breaks, numbers the way the web API's own tooling
// prints them, anything else as its JSON text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::core {

// The shortest text that reads back to `value`, in the common notation of
// the web side: integral values keep one decimal ("150.0"), magnitudes from
// 1e16 up and below 1e-4 take an exponent of at least two digits ("1e+16",
// "1.5e-05"); "nan", "inf" and "-inf" for the values JSON cannot carry.
std::string float_text(double value);

// A text on one line (each line break becomes one blank); an integer as its digits; a floating-point number as
// float_text; null as nothing; true/false, arrays and objects as compact
// JSON, except that arrays and objects nested deeper than
// MAX_SHOWN_NESTING show as "[…]" or "{…}" (writing JSON text recurses once
// per level, and a hostile reply may nest a hundred thousand deep). Never
// throws (bytes that are not UTF-8 inside a nested text become U+FFFD).
std::string value_text(const nlohmann::json& value);
inline constexpr std::size_t MAX_SHOWN_NESTING = 32;

// A field of a record as shown: `fallback` only when the key is missing (a
// present key keeps its value, null included), value_text otherwise.
std::string field_text(const nlohmann::json& record, const char* key, std::string_view fallback);

}  // namespace velmora::core
