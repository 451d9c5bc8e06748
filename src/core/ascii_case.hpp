// ASCII letter case: only the 26 letters A-Z and a-z change; every other
// byte, UTF-8 sequences included, stays as it is. For text whose case rules
// are ASCII's by definition (hexadecimal digests, device names).
#pragma once

#include <string>
#include <string_view>

namespace velmora::core {

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace velmora::core
