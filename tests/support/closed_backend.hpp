// Backend addresses on the discard port of the loopback: every fetch fails at
// once, so a window built on them draws its fallbacks without waiting.
#pragma once

#include "launcher/backend/backend_config.hpp"

namespace velmora::testing {

inline void point_at_closed_port(launcher::BackendConfig& backend) {
    backend.api_base_url = "http://127.0.0.1:9";
    backend.site_url = "http://127.0.0.1:9";
    backend.rest_url = "http://127.0.0.1:9/rest/v1";
}

}  // namespace velmora::testing
