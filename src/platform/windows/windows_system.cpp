// The Windows system apart from files: environment, folders, the registry,
// the shell, processes and this process.
#include "platform/windows/windows_platform.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/windows_text.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/windows_path.hpp"

namespace velmora::platform {

using win::error;
using win::narrow;
using win::widen;

namespace {

// The API reads a name up to its first NUL, so "a\0b" would silently act on "a". Such text is
// refused like an empty one.
bool names_nothing(std::string_view text) { return text.empty() || text.find('\0') != std::string_view::npos; }

// A read string value of the Windows API: the text up to the first NUL.
std::string text_before_nul(const wchar_t* data, std::size_t length) {
    const std::wstring_view view(data, length);
    // Registry text usually counts its closing NUL: "abc" comes with length 4 and gives "abc".
    // Without a NUL, find returns npos and min keeps the whole text.
    return narrow(view.substr(0, std::min(view.find(L'\0'), view.size())));
}

// ShellExecuteW's own small result codes, as system error codes.
DWORD shell_error(INT_PTR result) {
    // Several of these codes mean something else as system errors: SE_ERR_NOASSOC is 31, which the
    // system reads as a general device failure. The codes left to the default, such as 2, 3 and 5,
    // agree in both sets.
    switch (result) {
        case 0:
        case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
        default: return static_cast<DWORD>(result);  // ERROR_FILE_NOT_FOUND and the like
    }
}

std::optional<std::string> environment_variable(const wchar_t* name) {
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // A length of 0 stands for an empty value as well as a failure, and an old error code
        // could make an empty variable look unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // On success the length leaves out the NUL, but for a buffer that is too small it includes
        // it. A value of 300 characters first answers 301, and the second pass fits with 300. The
        // loop repeats if the value grew in between.
        if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(length);
    }
}

// The value's text, reading again while it grows.
std::optional<std::string> read_string_value(HKEY key, const std::wstring& name) {
    // A REG_EXPAND_SZ value comes back with its %NAME% parts as written. Values of other types
    // fail and give nothing.
    const DWORD accepted = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::vector<wchar_t> buffer(256);
    // The limit keeps a value that changes all the time from holding the caller here for ever.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The call overwrites size, so it is set again on each pass. It counts bytes: 256
        // characters are 512.
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(key, nullptr, name.c_str(), accepted, nullptr, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            buffer.resize(size / sizeof(wchar_t) + 2);
            continue;  // the value grew meanwhile, or was larger than the buffer
        }
        if (status == ERROR_SUCCESS) return text_before_nul(buffer.data(), size / sizeof(wchar_t));
        break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WindowsPlatform::environment(std::string_view name) const {
    if (names_nothing(name)) return std::nullopt;
    return environment_variable(widen(name).c_str());
}

std::string WindowsPlatform::home_folder() const {
    // An empty variable counts as unset. The sources are tried in order: USERPROFILE, the shell's
    // profile folder, HOMEDRIVE with HOMEPATH, then the temp folder.
    if (auto profile = environment_variable(L"USERPROFILE"); profile && !profile->empty()) return *profile;
    // SHGetFolderPathW takes no length and expects room for MAX_PATH characters.
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, buffer)) && buffer[0])
        return narrow(buffer);
    auto drive = environment_variable(L"HOMEDRIVE");
    auto home = environment_variable(L"HOMEPATH");
    // HOMEPATH starts with a separator, so "C:" and "\Users\x" join without one.
    if (drive && home && !home->empty()) return *drive + *home;
    return temp_folder();
}

std::string WindowsPlatform::temp_folder() const {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return "C:\\Windows\\Temp";
        if (length < buffer.size()) {
            // "C:\Temp\" becomes "C:\Temp", while "C:\" has just 3 characters and keeps its
            // separator, without which it would mean the drive's current folder.
            std::string folder = narrow(std::wstring_view(buffer.data(), length));
            // Without its trailing separator, unless that is the root's.
            while (folder.size() > 3 && core::is_path_separator(folder.back())) folder.pop_back();
            return folder;
        }
        buffer.resize(length + 1);
    }
}

// A missing key, a refused one, a value of another type and an exception all give nothing, so the
// caller cannot tell them apart.
std::optional<std::string> WindowsPlatform::read_registry_string(RegistryHive hive, std::string_view key,
                                                                 std::string_view value_name) const {
    try {
        if (key.find('\0') != std::string_view::npos || value_name.find('\0') != std::string_view::npos)
            return std::nullopt;
        HKEY opened = nullptr;
        if (RegOpenKeyExW(hive == RegistryHive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                          widen(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return std::nullopt;
        std::optional<std::string> result = read_string_value(opened, widen(value_name));
        RegCloseKey(opened);
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

void WindowsPlatform::open_with_shell(std::string_view address) {
    if (names_nothing(address)) throw error(ERROR_INVALID_NAME, address);
    const std::wstring target = widen(address);
    // Some handlers are reached through COM; the shell wants it initialised.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Cleared so that a code found afterwards belongs to this call and not to an earlier one.
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE result = ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Read before CoUninitialize, which may change it.
    const DWORD last_error = GetLastError();
    // S_FALSE, for a thread already initialised, counts as success and needs its matching call
    // too. A failure such as RPC_E_CHANGED_MODE must not be matched.
    if (SUCCEEDED(com)) CoUninitialize();
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    // The result is no real handle: ShellExecuteW reports success by a value above 32.
    if (code > 32) return;
    throw error(last_error != ERROR_SUCCESS ? last_error : shell_error(code), address);
}

void WindowsPlatform::start_process(const ProcessRequest& request) {
    const std::optional<std::string> line = windows_command_line(request.application, request.arguments);
    if (!line || names_nothing(request.application) || line->find('\0') != std::string::npos)
        throw error(ERROR_INVALID_NAME, request.application);
    std::wstring command = widen(*line);  // CreateProcessW may write into it
    const std::wstring folder = widen(request.working_folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name given, Windows takes the program from the first part of the command
    // line, so that line's quoting decides what starts. An empty working folder passes null, and
    // the child then starts in this process's current folder.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, request.inherit_handles ? TRUE : FALSE,
                        request.creation_flags, nullptr, folder.empty() ? nullptr : folder.c_str(), &startup,
                        &process))
        throw error(GetLastError(), request.application);
    // Closing the handles does not end the new process. It runs on, and nothing here waits for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

bool WindowsPlatform::process_is_running(std::uint32_t process_id) const {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    // ERROR_INVALID_PARAMETER is the answer for an id that no process has.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // refused access: it runs
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so the exit code
    // decides. If the code cannot be read, the process counts as running.
    const bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return !gone;
}

bool WindowsPlatform::set_app_user_model_id(std::string_view id) {
    // Looked up at run time: the call exists from Windows 7 on.
    using SetId = HRESULT(WINAPI*)(PCWSTR);
    // Finds shell32.dll only if it is already loaded, and takes no reference, so there is nothing
    // to free.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (!shell) return false;
    FARPROC found = GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID");
    if (!found) return false;
    auto set_id = reinterpret_cast<SetId>(reinterpret_cast<void (*)()>(found));
    return SUCCEEDED(set_id(widen(id).c_str()));
}

std::uint32_t WindowsPlatform::process_id() const { return GetCurrentProcessId(); }

std::string WindowsPlatform::executable_path() const {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller length proves that it
        // fits. The buffer doubles from 260 to 33280 characters, and a path that fails even there
        // gives an empty string.
        if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

void WindowsPlatform::exit_process(int status) {
    // The hooks run before the flushes, so what they print through stdout or stderr is written out
    // as well.
    run_before_exit();
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(status));
    std::_Exit(status);
}

std::unique_ptr<Platform> make_native_platform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace velmora::platform
