// Which proxy each request goes through. The system's network settings are
// asked for every hop (a redirect may lead to an address that bypasses the
// proxy, or that a configuration script sends elsewhere); where the system
// decides nothing, libcurl's own rules apply (http_proxy, https_proxy,
// no_proxy in the environment). The proxy in use goes to the diagnostic
// lines whenever it changes.
#pragma once

#include <string>
#include <string_view>

#include "core/diagnostic_sink.hpp"
#include "platform/system.hpp"

namespace velmora::net {

// From now on, requests ask `system` (nullptr: nobody; libcurl's rules) and
// report the proxy in use to `out` (optional). Both must live as long as
// requests are made.
void use_system_proxies(const platform::System* system, core::DiagnosticSink* out = nullptr);

// The choice for `url` from the source set above (Kind::environment without
// one), reporting a change of proxy to the sink.
platform::ProxyChoice proxy_for(std::string_view url);

// "Proxy in use: {address}" or "Proxy in use: none" for a choice; empty for
// the environment's (libcurl decides).
std::string proxy_line(const platform::ProxyChoice& choice);

// Whether libcurl checks certificate revocation through Schannel, where a
// revocation server that cannot be reached would fail every request: there
// the check is made best effort.
bool revocation_is_best_effort();

}  // namespace velmora::net
