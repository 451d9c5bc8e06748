/*
 * Cuts text into owned copies of its lines in one pass, dropping ill-formed UTF-8 beforehand when
 * given raw bytes.
 */
#include "core/text_lines.hpp"

namespace velmora::core {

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
        // CR LF counts as one end, so "a\r\nb" gives two lines; LF CR is two ends with an empty
        // line between.
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> decode_text_lines(std::string_view bytes) { return split_text_lines(drop_invalid_utf8(bytes)); }

}  // namespace velmora::core
