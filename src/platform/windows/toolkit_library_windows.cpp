/*
 * Points Tcl at the script library packed beside the executable: it builds that folder's path from
 * the running module's own path and sets TCL_LIBRARY only when the folder is there.
 */
#include "platform/toolkit_library.hpp"

#include <windows.h>

#include <string>

namespace velmora::platform {

void prepare_toolkit_library() {
    if (GetEnvironmentVariableW(L"TCL_LIBRARY", nullptr, 0) != 0) {
        return;  // set by the user: keep it
    }
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (n == 0) {
            return;
        }
        // A result equal to the buffer's size means the path was cut, so the buffer grows from 260
        // to 520 characters and the call is repeated.
        if (n < module.size()) {
            module.resize(n);
            break;
        }
        module.resize(module.size() * 2);
    }
    const std::size_t slash = module.find_last_of(L'\\');
    if (slash == std::wstring::npos) {
        return;
    }
    const std::wstring library = module.substr(0, slash + 1) + L"lib\\tcl8.6";
    const DWORD attributes = GetFileAttributesW(library.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return;
    }
    // Both the process environment and the C runtime's copy, which Tcl reads.
    _wputenv_s(L"TCL_LIBRARY", library.c_str());
}

}  // namespace velmora::platform
