// The platform's headers come first: <windows.h> defines macros with the
// names of some of their constants.
#include "platform/windows/windows_platform.hpp"

#include <windows.h>

#include <vector>

#include "platform/windows/windows_text.hpp"

namespace velmora::platform {

std::optional<std::string> WindowsPlatform::short_path(std::string_view path) const {
    const std::wstring wide = win::widen(path);
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetShortPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) return win::narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(length + 1);  // the size asked for, terminating zero included
    }
    return std::nullopt;
}

}  // namespace velmora::platform
