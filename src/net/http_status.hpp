// Standard reason phrases, for status lines that carry none (HTTP/2).
#pragma once

#include <string_view>

namespace velmora::net {

std::string_view reason_phrase(long status);

}  // namespace velmora::net
