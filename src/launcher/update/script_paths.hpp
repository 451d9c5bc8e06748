// Which paths the replacement script can carry. The script is code page
// 1254 and runs with delayed expansion on, so a path with a character
// outside that code page, or with '!' or '%', would reach the command
// interpreter changed. Such a path is written in its short (8.3) form
// instead, when the file system keeps one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace velmora::launcher {

// True when the path reaches the script unchanged: well-formed UTF-8 whose
// every character code page 1254 holds, without '!' or '%'.
bool carried_by_script(std::string_view path);

// The form of `path` to write into the script: the path itself when it is
// carried; else the script form of its folder followed by its last part,
// when that part is carried (so the target keeps its name, and a file that
// does not exist yet, such as the backup, has a form too); else the path's
// own short form when that exists and is carried plain ASCII. Nothing when
// no form can be carried.
std::optional<std::string> script_form(const platform::Platform& platform, std::string_view path);

}  // namespace velmora::launcher
