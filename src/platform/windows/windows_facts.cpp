// What a support report tells of a Windows machine: the Downloads folder,
// the system's version, the local time's offset.
#include "platform/windows/windows_platform.hpp"
#include "platform/windows/windows_text.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace velmora::platform {

std::optional<std::string> WindowsPlatform::downloads_folder() const {
    PWSTR path = nullptr;
    std::optional<std::string> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &path)) && path && *path)
        folder = win::narrow(path);
    CoTaskMemFree(path);
    return folder;
}

std::string WindowsPlatform::os_version() const {
    // RtlGetVersion tells the true version (GetVersionEx answers what the
    // manifest lets it); Wine's ntdll also says it is Wine.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return {};
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    using WineVersion = const char*(__cdecl*)();
    auto get_version =
        reinterpret_cast<GetVersion>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    std::string text;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (get_version && get_version(&info) == 0)
        text = "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
               std::to_string(info.dwBuildNumber);
    if (auto wine = reinterpret_cast<WineVersion>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version"))))
        text += std::string(text.empty() ? "" : ", ") + "Wine " + wine();
    return text;
}

std::chrono::minutes WindowsPlatform::utc_offset(std::chrono::system_clock::time_point time) const {
    // The UTC time as a FILETIME, turned into the local time by the time
    // zone rules of that day; the difference is the offset.
    const auto since_1601 = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count() +
                            11644473600LL;
    const ULONGLONG ticks = static_cast<ULONGLONG>(since_1601) * 10000000ULL;
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc_parts{}, local_parts{};
    FILETIME local{};
    if (!FileTimeToSystemTime(&utc, &utc_parts) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc_parts, &local_parts) ||
        !SystemTimeToFileTime(&local_parts, &local))
        return {};
    const auto as_ticks = [](const FILETIME& f) {
        return static_cast<long long>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    return std::chrono::minutes((as_ticks(local) - as_ticks(utc)) / 600000000LL);
}

}  // namespace velmora::platform
