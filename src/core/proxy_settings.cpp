/*
 * Works out from settings text which proxy serves a scheme and which hosts go without one, and
 * takes an address apart into the scheme and host that those two questions need. Both list readers
 * cut their list with entries_of and clean entries with without_scheme. Schemes and hosts are
 * lowered before they are compared, so letter case does not matter.
 */
#include "core/proxy_settings.hpp"

#include <algorithm>
#include <vector>

#include "core/ascii_case.hpp"

namespace velmora::core {
namespace {

// The entries of a list separated by ';' or blanks, empty ones left out.
std::vector<std::string_view> entries_of(std::string_view list) {
    // The entries are views into `list` and must not outlive its text.
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    // Runs one step past the last character so that the last entry is closed too; the size test
    // comes first because list[i] is not readable there.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ';' || list[i] == ' ' || list[i] == '\t' || list[i] == '\r' ||
            list[i] == '\n') {
            if (i > start) entries.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    return entries;
}

std::string without_scheme(std::string_view entry) {
    const std::size_t at = entry.find("://");
    if (at != std::string_view::npos) entry.remove_prefix(at + 3);
    while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
    return std::string(entry);
}

// "*" matches any run of characters; the text and pattern are lower case.
bool glob_match(std::string_view pattern, std::string_view text) {
    // `star` is the latest "*" and `mark` the end of the text it has taken so far. On a mismatch
    // that star takes one character more and matching resumes behind it: "*.lan" against "a.b.lan"
    // ends with the star holding "a.b". Going back to the latest star is enough, as earlier ones
    // need not take more.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::optional<std::string> proxy_from_list(std::string_view list, std::string_view scheme) {
    std::optional<std::string> general;
    for (std::string_view entry : entries_of(list)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // Only a fallback, because a later entry for the scheme still wins: "p:80 https=q:81"
            // gives q:81 for https and p:80 for ftp.
            if (!general) general = without_scheme(entry);
            continue;
        }
        if (ascii_lower(entry.substr(0, equals)) == ascii_lower(scheme)) {
            std::string proxy = without_scheme(entry.substr(equals + 1));
            // An entry without an address, such as "http=", is passed over and the search goes on.
            if (!proxy.empty()) return proxy;
        }
    }
    if (general && general->empty()) return std::nullopt;
    return general;
}

bool bypasses_proxy(std::string_view bypass_list, std::string_view host) {
    const std::string lower_host = ascii_lower(host);
    for (std::string_view entry : entries_of(bypass_list)) {
        const std::string pattern = ascii_lower(without_scheme(entry));
        if (pattern == "<local>") {
            // Covers hosts without a dot, such as "printer".
            if (!lower_host.empty() && lower_host.find('.') == std::string::npos) return true;
            continue;
        }
        if (glob_match(pattern, lower_host)) return true;
    }
    return false;
}

AddressParts address_parts(std::string_view url) {
    const std::size_t at = url.find("://");
    // Without a scheme both parts stay empty.
    if (at == std::string_view::npos || at == 0) return {};
    AddressParts parts{ascii_lower(url.substr(0, at)), {}};
    std::string_view rest = url.substr(at + 3);
    rest = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (const std::size_t user = rest.rfind('@'); user != std::string_view::npos) rest.remove_prefix(user + 1);
    // An IPv6 address has colons of its own, so its end is the bracket: "[::1]:8080" gives "::1".
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        parts.host = std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else {
        parts.host = std::string(rest.substr(0, std::min(rest.find(':'), rest.size())));
    }
    return parts;
}

}  // namespace velmora::core
