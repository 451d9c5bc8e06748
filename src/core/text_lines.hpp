// Reading text files as lines: UTF-8 decoding that drops what does not
// decode, universal line ends, and white-space trimming.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"  // drop_invalid_utf8, strip_whitespace

namespace velmora::core {

// Splits at LF, CR LF and CR; the line ends are not kept. Text after the
// last line end is a line of its own; a final line end adds no empty line;
// "" gives no lines.
std::vector<std::string> split_text_lines(std::string_view text);

// The UTF-8 lines of a file's bytes: drop_invalid_utf8, then split.
std::vector<std::string> decode_text_lines(std::string_view bytes);

// Removes white space at both ends (strip_whitespace).
inline std::string_view trim_whitespace(std::string_view text) { return strip_whitespace(text); }

}  // namespace velmora::core
