// The text of Windows' proxy settings, read the way WinHTTP reads it:
//   proxy list   "proxy:8080", "http=a:3128;https=b:3128", "http://a:3128 b:8080"
//   bypass list  "<local>;*.okul.example;10.*;intranet"
// Pure text: the platform hands the settings over, this picks the proxy for
// one address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {

// The proxy of `list` for an address of `scheme` ("http" or "https"): the
// entry "scheme=host:port" when there is one, else the first entry without a
// scheme; nothing when the list names none for it. A leading "http://" of
// an entry is kept off ("host:port" is returned).
std::optional<std::string> proxy_from_list(std::string_view list, std::string_view scheme);

// Whether `host` (of the address being requested, without port) is on the
// bypass list: an entry matches the host with "*" standing for any run of
// characters, case aside; "<local>" matches a host without a dot.
bool bypasses_proxy(std::string_view bypass_list, std::string_view host);

// The scheme ("http", "https", lower case) and host (without brackets,
// port and user) of an absolute address; empty strings when it is not one.
struct AddressParts {
    std::string scheme;
    std::string host;
};
AddressParts address_parts(std::string_view url);

}  // namespace velmora::core
