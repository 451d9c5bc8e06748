// Where the launcher's remote services live. Every service operation takes
// its addresses from one of these; the default is the built-in one.
#pragma once

#include <chrono>
#include <string>

namespace velmora::platform {
class Platform;
}

namespace velmora::launcher {

// Built-in values (compiled in from the build settings).
extern const char* const BUILTIN_SITE_URL;   // https origin, no trailing slash
extern const char* const SUPABASE_REST_URL;  // ends in /rest/v1
extern const char* const CURRENT_LAUNCHER_VERSION;  // "v" and the project() version, e.g. "v1.1.0"
// The update publishers' Ed25519 public keys in standard base64, separated by
// commas; an update signed by any of them is taken. Empty when the build
// carries none (updates then need no signature).
extern const char* const UPDATE_PUBLIC_KEY;

// How long each backend read may wait for a connection and for each piece
// of data; each request as a whole gets twice as long (the HTTP client's
// deadline), so a server that drips cannot hold a read open. Tests shorten
// them; the launcher keeps these values.
struct BackendTimeouts {
    std::chrono::milliseconds library{8000};
    std::chrono::milliseconds store{6000};
    std::chrono::milliseconds news{5000};     // each of the two requests
    std::chrono::milliseconds version{5000};
};

struct BackendConfig {
    std::string api_base_url = BUILTIN_SITE_URL;  // API_BASE_URL: VELMORA_API_URL verbatim, else the site address
    std::string site_url = BUILTIN_SITE_URL;      // the built-in site address
    std::string rest_url = SUPABASE_REST_URL;     // SUPABASE_REST_URL
    std::string rest_key;      // the REST key; never logged or shown
    std::string launcher_version = CURRENT_LAUNCHER_VERSION;
    std::string update_public_key = UPDATE_PUBLIC_KEY;  // UPDATE_PUBLIC_KEY: one or more keys; empty: unsigned updates
    BackendTimeouts timeouts;
};

// The environment variable that overrides the web API base address, and the
// two places the REST key is read from.
inline constexpr const char* API_URL_VARIABLE = "VELMORA_API_URL";
inline constexpr const char* REST_KEY_VARIABLE = "VELMORA_SUPABASE_KEY";
inline constexpr const char* REST_KEY_FILE_NAME = "supabase_anon_key.txt";

// Reads VELMORA_API_URL and the REST key (VELMORA_SUPABASE_KEY, else the file
// "supabase_anon_key.txt" beside the executable).
BackendConfig load_backend_config(const platform::Platform& platform);

}  // namespace velmora::launcher
