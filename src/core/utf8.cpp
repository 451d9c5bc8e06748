/*
 * Decodes UTF-8 one sequence at a time and builds validation, clean-up and trimming on that single
 * decoder, so they agree on what is well formed. Callers step through text by the returned length,
 * which is at least 1 even for broken input, so their loops end. Trimming returns a view into the
 * caller's bytes, while clean-up returns a new string.
 */
#include "core/utf8.hpp"

namespace velmora::core {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }

// Byte length of the white-space character that starts at `pos`, or 0.
std::size_t whitespace_length_at(std::string_view text, std::size_t pos) {
    const Utf8Sequence sequence = decode_utf8_at(text, pos);
    return sequence.valid && is_whitespace(sequence.code_point) ? sequence.length : 0;
}

}  // namespace

Utf8Sequence decode_utf8_at(std::string_view text, std::size_t pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {true, 1, lead};
    std::size_t length = 0;
    char32_t code_point = 0;
    // Only the second byte has a narrowed range; it shuts out overlong forms, surrogates and
    // values past U+10FFFF before the code point is complete. ED A0 80 thus fails at A0, and a
    // walk over it meets three broken sequences of one byte each.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {false, 1, U'\uFFFD'};  // never a lead byte
    }
    const std::size_t available = text.size() - pos;
    std::size_t read = 1;
    while (read < length && read < available) {
        const unsigned char b = byte(read);
        if (read == 1 ? (b < low || b > high) : !is_continuation(b)) break;
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code_point = (code_point << 6) | (b & 0x3Fu);
        ++read;
    }
    // A broken sequence is dropped up to the byte that broke it.
    if (read < length) return {false, read, U'\uFFFD'};
    return {true, length, code_point};
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Sequence sequence = decode_utf8_at(bytes, pos);
        if (!sequence.valid) return false;
        pos += sequence.length;
    }
    return true;
}

std::string drop_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Sequence sequence = decode_utf8_at(bytes, pos);
        if (sequence.valid) out.append(bytes.substr(pos, sequence.length));
        pos += sequence.length;
    }
    return out;
}

bool is_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view strip_whitespace(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = whitespace_length_at(text, 0);
        if (length == 0) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // The last character starts at the last byte that is not a continuation byte.
        std::size_t start = text.size() - 1;
        // Steps back over at most three continuation bytes, as a sequence has at most four bytes.
        while (start > 0 && text.size() - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
            --start;
        // The character has to reach exactly to the end. A blank followed by a stray 0x80 decodes
        // as one byte where two remain, so trimming stops and keeps both.
        if (whitespace_length_at(text, start) != text.size() - start) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace velmora::core
