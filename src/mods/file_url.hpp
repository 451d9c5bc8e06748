// The address a listed file is fetched from. The list gives an absolute
// http or https address, or a path beginning with "/" that is appended to
// the web API base address. Either may be a signed, time-limited address
// whose query carries a token: the address is never shown or logged in full,
// only as address_for_diagnostics renders it, and no credential of the
// launcher (the REST key) is ever sent with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::mods {

inline constexpr std::size_t MAX_FILE_URL_BYTES = 4096;

// The absolute address of a listed `url`: `url` itself when it begins with
// "http://" or "https://" (any letter case) and names a host; the base
// address followed directly by `url` when `url` begins with a single "/".
// Nothing for anything else: "//host/x", another scheme, a blank, a control
// or non-ASCII byte, a backslash, or more than MAX_FILE_URL_BYTES; nor when
// the base address is not such an absolute address itself.
std::optional<std::string> resolve_file_url(std::string_view url, std::string_view api_base_url);

// The address as it may appear in a diagnostic line or a message: without
// the query ("?..."), the fragment ("#...") and any user name or password
// before the host.
std::string address_for_diagnostics(std::string_view url);

}  // namespace velmora::mods
