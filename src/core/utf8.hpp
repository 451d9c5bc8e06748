// UTF-8 as the Unicode standard defines it: one decoder of a sequence at a
// position, and the validation, clean-up and white-space trimming built on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::core {

// One sequence read from UTF-8 bytes.
struct Utf8Sequence {
    bool valid = false;            // a well-formed sequence
    std::size_t length = 0;        // its bytes; when not valid, the bytes of the
                                   // maximal ill-formed subpart (at least 1)
    char32_t code_point = U'\uFFFD';  // the character; U+FFFD when not valid
};

// Decodes the sequence that starts at `pos` (which must be < text.size()).
// Overlong forms, encoded surrogates, code points above U+10FFFF, sequences
// cut short (also by the end of the text) and stray continuation bytes are
// not valid. Never reads past the end of `text`.
Utf8Sequence decode_utf8_at(std::string_view text, std::size_t pos);

// True when every byte belongs to a well-formed sequence.
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed UTF-8 sequence removed. Each maximal
// ill-formed subpart (as the Unicode standard defines it) is dropped, so
// the bytes right after a broken sequence are read afresh.
std::string drop_invalid_utf8(std::string_view bytes);

// The Unicode white-space characters: ASCII white space (tab, LF, VT, FF,
// CR, blank), the separators U+001C..U+001F, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_whitespace(char32_t code_point);

// Removes white space (as is_whitespace) at both ends of UTF-8 text. Bytes
// that are not well-formed UTF-8 are never white space, and stop the trimming.
std::string_view strip_whitespace(std::string_view text);

}  // namespace velmora::core
