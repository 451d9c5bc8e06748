#include "core/settings_file.hpp"

namespace velmora::core {

Settings parse_settings(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF" || !is_valid_utf8(bytes)) return Settings::object();
    Settings parsed = Settings::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return Settings::object();  // also the parser's "discarded" value
    return parsed;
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
