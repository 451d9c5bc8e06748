#include "core/bounded_json.hpp"

#include <string>

namespace velmora::core {

namespace {

template <typename Json>
Json parse_with_limits(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.max_bytes) {
        throw JsonLimitError("JSON text of " + std::to_string(text.size()) + " bytes is over the limit of " +
                             std::to_string(limits.max_bytes));
    }
    std::size_t values = 0;
    // The parser reports every value before it is stored; `depth` is the
    // number of arrays and objects open around it. Throwing here ends the
    // parse with the partial value, never deeper than the limit.
    auto check = [&](int depth, nlohmann::json::parse_event_t event, Json&) {
        using event_t = nlohmann::json::parse_event_t;
        if (event == event_t::object_start || event == event_t::array_start) {
            if (static_cast<std::size_t>(depth) + 1 > limits.max_depth) {
                throw JsonLimitError("JSON nesting deeper than " + std::to_string(limits.max_depth) + " levels");
            }
        }
        if (event == event_t::object_start || event == event_t::array_start || event == event_t::value) {
            if (++values > limits.max_values) {
                throw JsonLimitError("JSON text with more than " + std::to_string(limits.max_values) + " values");
            }
        }
        return true;
    };
    return Json::parse(text.begin(), text.end(), check);
}

}  // namespace

nlohmann::json parse_bounded_json(std::string_view text, const JsonLimits& limits) {
    return parse_with_limits<nlohmann::json>(text, limits);
}

nlohmann::ordered_json parse_bounded_ordered_json(std::string_view text, const JsonLimits& limits) {
    return parse_with_limits<nlohmann::ordered_json>(text, limits);
}

}  // namespace velmora::core
