// The rules for following a redirect by hand: which answers redirect, where
// they lead, which origin an address belongs to, and what the next request
// sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace velmora::net {

// 301, 302, 303, 307 and 308 redirect when they carry a Location.
bool is_redirect_status(long status);

// The absolute address a Location value names, resolved against the address
// that answered; nullopt when it cannot be parsed.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location);

// The scheme of an absolute address, lower case; empty when it has none.
std::string scheme_of(const std::string& url);

// True when both addresses have the same scheme, host and port (the
// scheme's default port when none is written).
bool same_origin(const std::string& a, const std::string& b);

// The method of the request that follows a redirect: 301 and 302 turn a POST
// into a GET, 303 turns everything but GET and HEAD into a GET; 307, 308 and
// other methods keep theirs. A request turned into a GET loses its body.
std::string method_after_redirect(long status, const std::string& method);

// True for a header that carries a credential of the request (see
// Request::credential_headers).
bool is_credential_header(const Request& request, std::string_view name);

}  // namespace velmora::net
