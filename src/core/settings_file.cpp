#include "core/settings_file.hpp"

namespace velmora::core {

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned min;
        unsigned code;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = c & 0x07u;
        } else {
            return false;
        }
        if (end - p < length) return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += length;
    }
    return true;
}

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
