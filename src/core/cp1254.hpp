// Windows code page 1254 (Turkish), the code page the Windows command
// interpreter reads batch files in on Turkish systems.
#pragma once

#include <string>
#include <string_view>

namespace velmora::core {

// Converts UTF-8 text to code page 1254. Characters the code page cannot hold
// are dropped without notice, and so are bytes that are not well-formed UTF-8
// (overlong forms, encoded surrogates, stray continuation bytes).
std::string utf8_to_cp1254(std::string_view utf8);

}  // namespace velmora::core
