/*
 * Settles which address a listed file is fetched from and how that address may be shown. A path is
 * joined to the API base and the result goes through the same test as an absolute address, so both
 * forms obey the same limits on length, bytes, scheme and host.
 */
#include "mods/file_url.hpp"

#include <algorithm>

namespace velmora::mods {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lowers the text but not the prefix, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

// Printable ASCII other than the blank and the backslash.
bool has_plain_bytes(std::string_view url) {
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '\\') return false;
    }
    return true;
}

// The length of "http://" or "https://" at the start, or 0.
std::size_t scheme_length(std::string_view url) {
    if (starts_with_nocase(url, "http://")) return 7;
    if (starts_with_nocase(url, "https://")) return 8;
    return 0;
}

bool is_absolute_address(std::string_view url) {
    if (url.size() > MAX_FILE_URL_BYTES || !has_plain_bytes(url)) return false;
    const std::size_t scheme = scheme_length(url);
    if (scheme == 0) return false;
    // A host follows: the authority is not empty and is not only a user.
    const std::string_view rest = url.substr(scheme);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    // An authority of "user@:80" leaves ":80" after the "@", a port without a host, and is
    // refused.
    return !host.empty() && host.front() != ':';
}

}  // namespace

std::optional<std::string> resolve_file_url(std::string_view url, std::string_view api_base_url) {
    if (url.size() >= 1 && url.front() == '/') {
        if (url.size() >= 2 && url[1] == '/') return std::nullopt;  // a host of its own: not a path
        if (!is_absolute_address(api_base_url)) return std::nullopt;
        std::string joined(api_base_url);
        joined += url;
        // The listed path has not been examined yet. This second test covers its bytes and the
        // length of the whole.
        if (!is_absolute_address(joined)) return std::nullopt;
        return joined;
    }
    if (!is_absolute_address(url)) return std::nullopt;
    return std::string(url);
}

std::string address_for_diagnostics(std::string_view url) {
    // The query is cut first, so a "://" or "@" inside it cannot mislead the searches below.
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    const std::size_t host_start = scheme_end + 3;
    const std::size_t authority_end = std::min(url.find('/', host_start), url.size());
    // The last "@" counts: an authority of "u:p@h" is shown as "h", and so is "a@b@h".
    const std::size_t at = url.substr(host_start, authority_end - host_start).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    std::string shown(url.substr(0, host_start));
    shown += url.substr(host_start + at + 1);
    return shown;
}

}  // namespace velmora::mods
