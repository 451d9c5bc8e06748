/*
 * Cuts the configured text at runs of separators, so leading, doubled or trailing ones give no
 * empty key: ",AA,, BB " yields AA and BB.
 */
#include "mods/publisher_keys.hpp"

namespace velmora::mods {

std::vector<std::string> publisher_keys(std::string_view configured) {
    constexpr std::string_view separators = ", \t\r\n";
    std::vector<std::string> keys;
    std::size_t start = configured.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        const std::size_t end = configured.find_first_of(separators, start);
        // For the last key end is npos; substr then stops at the text's end and the next search
        // ends the loop.
        keys.emplace_back(configured.substr(start, end - start));
        start = configured.find_first_not_of(separators, end);
    }
    return keys;
}

}  // namespace velmora::mods
