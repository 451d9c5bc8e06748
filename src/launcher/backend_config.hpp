// Where the launcher's remote services live. Every service operation takes
// its addresses from one of these; the default is the built-in one.
#pragma once

#include <string>

namespace velmora::platform {
class Platform;
}

namespace velmora::launcher {

// Built-in values (compiled in from the build settings).
extern const char* const BUILTIN_SITE_URL;   // https origin, no trailing slash
extern const char* const SUPABASE_REST_URL;  // ends in /rest/v1
extern const char* const CURRENT_LAUNCHER_VERSION;  // "v1.1.0"

struct BackendConfig {
    std::string api_base_url;  // API_BASE_URL: VELMORA_API_URL verbatim, else the site address
    std::string site_url;      // the built-in site address
    std::string rest_url;      // SUPABASE_REST_URL
    std::string rest_key;      // the REST key; never logged or shown
    std::string launcher_version = "v1.1.0";
};

// Reads VELMORA_API_URL and the REST key (VELMORA_SUPABASE_KEY, else the file
// "supabase_anon_key.txt" beside the executable).
BackendConfig load_backend_config(const platform::Platform& platform);

}  // namespace velmora::launcher
