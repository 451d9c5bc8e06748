// Handing Steam's start address to the player's Steam on a Linux desktop:
// the desktop's URL handler (xdg-open) first, else the native client's
// `steam` command, else the Flatpak client through `flatpak run
// com.valvesoftware.Steam`, each with the address as one argument. The
// first that accepts it wins. Runs programs and waits up to a few seconds
// for each: call it off the interface thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace velmora::launcher {

// Nothing when a program took the address; otherwise what each program
// said, in order ("xdg-open: not found on PATH; steam: exit status 1; ...").
std::optional<std::string> open_steam_address_on_linux(platform::Platform& platform, std::string_view address);

}  // namespace velmora::launcher
