// JSON values from the backend turned into the text a label shows: texts as
// they are, numbers the way the web API's own tooling prints them, anything
// else as its JSON text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::core {

// The shortest text that reads back to `value`, in the common notation of
// the web side: integral values keep one decimal ("150.0"), magnitudes from
// 1e16 up and below 1e-4 take an exponent of at least two digits ("1e+16",
// "1.5e-05"); "nan", "inf" and "-inf" for the values JSON cannot carry.
std::string float_text(double value);

// A text unchanged; an integer as its digits; a floating-point number as
// float_text; true/false/null, arrays and objects as compact JSON. Never
// throws (bytes that are not UTF-8 inside a nested text become U+FFFD).
std::string value_text(const nlohmann::json& value);

}  // namespace velmora::core
