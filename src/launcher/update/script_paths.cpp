#include "launcher/update/script_paths.hpp"

#include "core/cp1254.hpp"
#include "core/utf8.hpp"

namespace velmora::launcher {
namespace {

bool plain_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') return false;
    return true;
}

}  // namespace

bool carried_by_script(std::string_view path) {
    if (path.find_first_of("!%") != std::string_view::npos || !core::is_valid_utf8(path)) return false;
    // Every character must become exactly one byte of the code page.
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < path.size(); ++characters) pos += core::decode_utf8_at(path, pos).length;
    return core::utf8_to_cp1254(path).size() == characters;
}

std::optional<std::string> script_form(const platform::Platform& platform, std::string_view path) {
    if (carried_by_script(path)) return std::string(path);
    // The folder's form with the name kept: a file's own short name would
    // name nothing once the script has moved the file away, and a move to it
    // would create a file of that short name.
    const auto separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos && separator > 0) {
        const std::string_view leaf = path.substr(separator + 1);
        if (!leaf.empty() && carried_by_script(leaf))
            if (auto folder = script_form(platform, path.substr(0, separator)))
                return *folder + path[separator] + std::string(leaf);
    }
    if (auto short_form = platform.short_path(path); short_form && plain_ascii(*short_form) &&
                                                      carried_by_script(*short_form))
        return short_form;
    return std::nullopt;
}

}  // namespace velmora::launcher
