#include "core/settings_file.hpp"

#include "core/bounded_json.hpp"

namespace velmora::core {

Settings parse_settings(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF" || !is_valid_utf8(bytes)) return Settings::object();
    try {
        Settings parsed = parse_bounded_ordered_json(bytes);
        if (!parsed.is_object()) return Settings::object();
        return parsed;
    } catch (const std::exception&) {
        return Settings::object();  // not JSON, or over the reader's limits
    }
}

std::string format_settings(const Settings& settings) {
    const std::string text = settings.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
    // Raw line breaks only come from the layout: those inside texts are escaped.
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace velmora::core
