// Reading text files as lines: UTF-8 decoding that drops what does not
// decode, universal line ends, and white-space trimming.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::core {

// The bytes with every ill-formed UTF-8 sequence removed. Each maximal
// ill-formed subpart (as the Unicode standard defines it) is dropped, so
// the bytes right after a broken sequence are read afresh.
std::string drop_invalid_utf8(std::string_view bytes);

// Splits at LF, CR LF and CR; the line ends are not kept. Text after the
// last line end is a line of its own; a final line end adds no empty line;
// "" gives no lines.
std::vector<std::string> split_text_lines(std::string_view text);

// The UTF-8 lines of a file's bytes: drop_invalid_utf8, then split.
std::vector<std::string> decode_text_lines(std::string_view bytes);

// Removes white space at both ends: ASCII white space (tab, LF, VT, FF,
// CR, blank), the separators U+001C..U+001F, and the Unicode white space
// characters (U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). Expects valid UTF-8.
std::string_view trim_whitespace(std::string_view text);

}  // namespace velmora::core
