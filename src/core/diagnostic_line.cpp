/*
 * Turns outside bytes into text that is ready for a diagnostic sink. one_line_text does the
 * cleaning: it decodes one sequence at a time and copies, escapes or replaces it. diagnostic_line
 * hides the secret in the raw detail first, because escaping could change the secret's bytes and
 * the search would then miss it. No state is kept between calls.
 */
#include "core/diagnostic_line.hpp"

#include "core/utf8.hpp"

namespace velmora::core {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Writes exactly `digits` hex digits, highest first, with leading zeros: 0x85 with 4 digits uses
// the shifts 12, 8, 4 and 0 and gives 0085.
void append_hex(std::string& out, char32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += HEX_DIGITS[(value >> shift) & 0xFu];
}

}  // namespace

std::string hide_secret(std::string_view text, std::string_view secret) {
    // find() matches an empty secret at every position, so `pos` would not advance and the loop
    // below would not end.
    if (secret.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t at = text.find(secret); at != std::string_view::npos; at = text.find(secret, pos)) {
        out.append(text.substr(pos, at - pos));
        out.append(HIDDEN_TEXT);
        pos = at + secret.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string one_line_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Sequence sequence = decode_utf8_at(text, pos);
        const char32_t c = sequence.code_point;
        if (!sequence.valid) {
            out += "\xEF\xBF\xBD";  // U+FFFD
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            append_hex(out, c, 2);
        } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            out += "\\u";
            append_hex(out, c, 4);
        } else {
            out.append(text.substr(pos, sequence.length));
        }
        // This is the only step forward, so the decoder must report a length of at least 1 for an
        // invalid sequence too.
        pos += sequence.length;
    }
    return out;
}

std::string diagnostic_line(std::string_view prefix, std::string_view detail, std::string_view secret) {
    return one_line_text(prefix) + one_line_text(hide_secret(detail, secret)) + "\n";
}

std::string diagnostic_lines(std::string_view text) {
    std::string_view rest = text;
    std::string out;
    for (;;) {
        // A text that ends in LF gives one more, empty line: "a\n" becomes "a\n\n". An empty text
        // gives a single "\n".
        const std::size_t end = rest.find('\n');
        out += one_line_text(rest.substr(0, end));
        out += '\n';
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

void write_diagnostic_line(DiagnosticSink& out, std::string_view prefix, std::string_view detail,
                           std::string_view secret) {
    out.write(diagnostic_line(prefix, detail, secret));
}

}  // namespace velmora::core
