#include "core/text_lines.hpp"

#include <cstdint>

namespace velmora::core {
namespace {

std::uint8_t byte_at(std::string_view text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the white-space character at the start of `text`, or 0.
std::size_t whitespace_length_at(std::string_view text, std::size_t i) {
    const std::uint8_t b0 = byte_at(text, i);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D) || (b0 >= 0x1C && b0 <= 0x1F)) return 1;
    if (b0 == 0xC2 && i + 1 < text.size()) {
        const std::uint8_t b1 = byte_at(text, i + 1);
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
    }
    if (i + 2 >= text.size()) return 0;
    const std::uint8_t b1 = byte_at(text, i + 1);
    const std::uint8_t b2 = byte_at(text, i + 2);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
        return 3;                                           // U+2000..U+200A, U+2028, U+2029, U+202F
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
    return 0;
}

// Start of the character that ends just before `end`.
std::size_t character_start_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(byte_at(text, start))) --start;
    return start;
}

}  // namespace

std::string drop_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t lead = byte_at(bytes, i);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // no overlong forms
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            ++i;  // never a lead byte
            continue;
        }
        std::size_t j = i + 1;
        if (j < n && byte_at(bytes, j) >= low && byte_at(bytes, j) <= high) {
            ++j;
            while (j < i + length && j < n && is_continuation(byte_at(bytes, j))) ++j;
        }
        if (j == i + length) out.append(bytes.substr(i, length));
        i = j;  // a broken sequence is dropped up to the byte that broke it
    }
    return out;
}

std::vector<std::string> split_text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> decode_text_lines(std::string_view bytes) { return split_text_lines(drop_invalid_utf8(bytes)); }

std::string_view trim_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = whitespace_length_at(text, begin);
        if (length == 0) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = character_start_before(text, end);
        if (start < begin || whitespace_length_at(text, start) != end - start) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace velmora::core
