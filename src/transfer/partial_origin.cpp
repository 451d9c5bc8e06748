/*
 * Turns the origin of a partial download into three lines of text and back. The reader consumes
 * the text line by line and gives nothing at the first departure from the form. Both directions
 * apply the same validator test, so what the writer accepts the reader takes back unchanged.
 */
#include "transfer/partial_origin.hpp"

#include <charconv>
#include <stdexcept>

namespace velmora::transfer {
namespace {

constexpr std::string_view HEADER = "velmora-partial-v1\n";

// Decimal as the writer writes it: digits only, no leading zero.
std::optional<std::uint64_t> read_size(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text such as 12a stops the parse early, and a number beyond 64 bits sets the error; both are
    // refused.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool is_keepable_validator(std::string_view validator) {
    if (validator.empty() || validator.size() > MAX_VALIDATOR_BYTES) return false;
    // Bytes above 0x7f fail whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7e).
    for (char c : validator)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::string format_partial_origin(const PartialOrigin& origin) {
    if (!is_keepable_validator(origin.validator)) throw std::invalid_argument("validator not keepable");
    std::string text(HEADER);
    text += origin.validator;
    text += '\n';
    if (origin.complete) text += std::to_string(*origin.complete);
    text += '\n';
    return text;
}

std::optional<PartialOrigin> read_partial_origin(std::string_view text) {
    // The longest text the writer makes is 19 + 512 + 1 + 20 + 1 = 553 bytes, well within the
    // limit.
    if (text.size() > MAX_ORIGIN_FILE_BYTES || text.substr(0, HEADER.size()) != HEADER) return std::nullopt;
    text.remove_prefix(HEADER.size());
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos) return std::nullopt;
    PartialOrigin origin;
    origin.validator = std::string(text.substr(0, first));
    if (!is_keepable_validator(origin.validator)) return std::nullopt;
    text.remove_prefix(first + 1);
    const std::size_t second = text.find('\n');
    if (second == std::string_view::npos || second + 1 != text.size()) return std::nullopt;
    if (second > 0) {
        origin.complete = read_size(text.substr(0, second));
        if (!origin.complete) return std::nullopt;
    }
    return origin;
}

}  // namespace velmora::transfer
