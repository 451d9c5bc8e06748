// UTF-8 <-> UTF-16 at the Windows API boundary, and the system's error
// descriptions and the platform errors made of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace velmora::platform::win {

// Ill-formed input is replaced (U+FFFD), never an error.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The system's message for an error code, without the trailing line end
// and full stop; "Unknown error N" when the system has none.
std::string system_message(std::uint32_t code);

// "[WinError N] message", followed by ": 'subject'" when subject is given.
std::string error_text(std::uint32_t code, std::string_view subject = {});

// PlatformError of error_text, with the reason the code stands for.
PlatformError error(std::uint32_t code, std::string_view subject = {});

}  // namespace velmora::platform::win
