/*
 * Carries out the platform's file, registry, shell and process operations through Win32 calls,
 * taking narrow text from callers and widening it just before the system sees it. File operations
 * first turn away text that cannot name anything, then open a handle or probe attributes, and
 * either hand an owned handle to a stream object or do their work and close it. Failures become a
 * PlatformError, a result value or an empty answer, depending on the method, and the system's last
 * error has to be read before another call can overwrite it. Replacing a file goes through a
 * temporary sibling that is written, flushed, closed and then renamed, in that order. Methods that
 * guard against links open a component without following it and then inspect the handle, so that
 * the check and the later reads concern the same file.
 */
#include "platform/windows/windows_platform.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/atomic_sibling.hpp"
#include "core/relative_path.hpp"
#include "core/windows_path.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/windows_text.hpp"

namespace velmora::platform {
namespace {

using win::error_text;
using win::narrow;
using win::widen;

// An embedded NUL is refused because the wide API stops at the first one: "a.txt", NUL, "b" would
// act on "a.txt", a different name from the one the caller passed.
bool names_nothing(std::string_view path) { return path.empty() || path.find('\0') != std::string_view::npos; }

// Probing a drive without a medium must not bring up the system's "no disk"
// box; this turns it off for the calling thread while a probe runs.
class QuietCriticalErrors {
public:
    // The old mode is kept per object, so nested instances on one thread each restore what they
    // found, provided they end in reverse order, as locals do.
    QuietCriticalErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_); }
    ~QuietCriticalErrors() { SetThreadErrorMode(previous_, nullptr); }
    QuietCriticalErrors(const QuietCriticalErrors&) = delete;
    QuietCriticalErrors& operator=(const QuietCriticalErrors&) = delete;

private:
    DWORD previous_ = 0;
};

// Every failure, from an empty path to a refused one, comes back as INVALID_FILE_ATTRIBUTES. The
// conversion to UTF-16 allocates and can throw, which is why the noexcept callers wrap this in a
// try block. For a link the attributes are those of the link itself.
DWORD attributes_of(std::string_view path) {
    if (names_nothing(path)) return INVALID_FILE_ATTRIBUTES;
    QuietCriticalErrors quiet;
    return GetFileAttributesW(widen(path).c_str());
}

// Sole owner of a kernel handle, closed on destruction. It can be neither copied nor moved, so
// code that has to pass one on uses release() or keeps the object behind a unique_ptr.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    // Both values count as empty because Windows is not uniform: CreateFileW reports failure with
    // INVALID_HANDLE_VALUE, OpenProcess with null.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Ownership passes to the caller; the destructor then finds an empty handle and closes
    // nothing.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // The member is cleared before CloseHandle runs, so even a failed close is not tried again by
    // the destructor. Closing an empty handle counts as success, which makes repeated calls
    // harmless.
    bool close() {
        if (!valid()) return true;
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

// CREATE_ALWAYS empties a file that already exists. While the handle is open others may read the
// file, but not write, rename or delete it. Setting the last error for a bad name lets callers
// report it in the same way as a failed CreateFileW.
HANDLE open_for_writing(std::string_view path) {
    if (names_nothing(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A new file, never one that exists and never through a link: CREATE_NEW
// fails on any existing name, and a reparse point there is not followed.
HANDLE create_exclusively(std::string_view path) {
    if (names_nothing(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Answers true only on clear evidence, since a true lets remove_stale_siblings delete a file.
// ERROR_INVALID_PARAMETER means that no process has this id; any other failure counts as running.
bool process_is_gone(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // refused access: it runs
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so opening
    // it proves nothing and the exit code decides.
    const bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return gone;
}

// Removes "<name>.tmp-<pid>" files in `folder` whose process is gone. A
// link there is removed itself, never what it points to.
void remove_stale_siblings(const std::string& folder, const std::string& name) {
    WIN32_FIND_DATAW found{};
    // The pattern only narrows the search. Wildcards can also match short 8.3 names, so each entry
    // is parsed again below before it may be deleted.
    HANDLE search = FindFirstFileW(widen(folder + name + ".tmp-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const DWORD own = GetCurrentProcessId();
    std::vector<std::string> stale;
    do {
        // In a do-while loop, continue goes on to the FindNextFileW condition, so a skipped entry
        // still advances the search.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string entry = narrow(found.cFileName);
        const auto process = core::atomic_sibling_process(name, entry);
        // Our own id's sibling can only be left by an earlier process that
        // had the same id.
        if (process && (*process == own || process_is_gone(*process))) stale.push_back(entry);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Deletion waits until the search is closed, so the folder does not change under the
    // enumeration. A file that cannot be deleted is left for a later call.
    for (const std::string& file : stale) DeleteFileW(widen(folder + file).c_str());
}

// Owns its handle and reads on from the handle's current position. The size is the one measured at
// opening and does not follow later growth; the path serves only error messages.
class WindowsInputFile final : public InputFile {
public:
    WindowsInputFile(HANDLE handle, std::uint64_t size, std::string path)
        : handle_(handle), size_(size), path_(std::move(path)) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
        // ReadFile counts in 32 bits, so one call asks for at most 1 GiB, and a larger capacity
        // simply gets a shorter read. A return of 0 for a nonzero capacity means the end of the
        // file.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_.get(), buffer, want, &got, nullptr)) throw PlatformError(error_text(GetLastError(), path_));
        return got;
    }
    std::uint64_t size() const override { return size_; }

private:
    Handle handle_;
    std::uint64_t size_;
    std::string path_;
};

void write_all(HANDLE handle, std::string_view bytes, std::string_view path) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) throw PlatformError(error_text(GetLastError(), path));
        bytes.remove_prefix(written);
    }
}

// Call close() to learn whether closing failed; the destructor also closes the handle but drops
// the result. A second close() does nothing, while a write after close() throws.
class WindowsOutputFile final : public OutputFile {
public:
    WindowsOutputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void write(std::string_view bytes) override {
        if (!handle_.valid()) throw PlatformError("write to a closed file: '" + path_ + "'");
        write_all(handle_.get(), bytes, path_);
    }
    void close() override {
        if (!handle_.close()) throw PlatformError(error_text(GetLastError(), path_));
    }

private:
    Handle handle_;
    std::string path_;
};

// A read string value of the Windows API: the text up to the first NUL.
std::string text_before_nul(const wchar_t* data, std::size_t length) {
    const std::wstring_view view(data, length);
    // Without a NUL, find gives npos, the largest value, and min brings it down to the full
    // length. The four characters "abc" and NUL give "abc".
    return narrow(view.substr(0, std::min(view.find(L'\0'), view.size())));
}

// Write protection counts as denied access too, so create_folders reports a read-only medium under
// the same kind as missing rights.
bool is_access_denied(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_NETWORK_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// ShellExecuteW's own small result codes, as system error codes.
DWORD shell_error(INT_PTR result) {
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

// Tells a variable that is not set (nullopt) from one that is set but empty (an empty string).
std::optional<std::string> environment_variable(const wchar_t* name) {
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // A length of 0 is returned both for an empty value and for a missing one. Only the last
        // error separates them, so an old error must be cleared first.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // On success the length leaves out the NUL; when the buffer is too small it includes it. A
        // value of 300 characters first returns 301, the buffer grows to 301, and the next call
        // returns 300, which fits. The loop covers a value that grows between the calls.
        if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(length);
    }
}

// --- Reading files --------------------------------------------------------

// Opens for reading without waiting on anything: a named pipe that is busy
// fails at once, and a pipe server gets no right to act as this user.
HANDLE open_for_reading(std::string_view path) {
    if (names_nothing(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    QuietCriticalErrors quiet;
    return CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                       nullptr);
}

// Reads a file on a disk: the whole of it, refusing one of more than
// max_bytes (whole_file), or its first max_bytes. A pipe, the console or
// another device opened under a file's name is refused before a byte is
// read from it.
std::string read_regular_file(std::string_view path, std::size_t max_bytes, bool whole_file) {
    // Every check below asks this open handle rather than the path, so a file put under the same
    // name in the meantime cannot change the answer. The handle closes on each return and throw.
    Handle file(open_for_reading(path));
    if (!file.valid()) throw PlatformError(error_text(GetLastError(), path));
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw PlatformError("Not a regular file: '" + std::string(path) + "'");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) throw PlatformError(error_text(GetLastError(), path));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw PlatformError(error_text(ERROR_ACCESS_DENIED, path));
    // The size arrives as two 32-bit halves: high 1 and low 0 make 4294967296 bytes, where the low
    // half alone would say 0.
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (whole_file && size > max_bytes) throw PlatformError(error_text(ERROR_FILE_TOO_LARGE, path));

    // One byte past the limit tells a file that grew since it was measured.
    const std::size_t wanted = whole_file && max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
    std::string data;
    // Reserves the smaller of size and limit, so a short prefix of a huge file does not claim
    // memory for all of it. This is only a hint: the loop reads until the end of the file or the
    // wanted count.
    data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes)));
    std::vector<char> buffer(65536);
    while (data.size() < wanted) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), wanted - data.size()));
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), want, &got, nullptr)) throw PlatformError(error_text(GetLastError(), path));
        if (got == 0) break;
        data.append(buffer.data(), got);
    }
    if (data.size() > max_bytes) throw PlatformError(error_text(ERROR_FILE_TOO_LARGE, path));
    return data;
}

}  // namespace

std::optional<std::string> WindowsPlatform::environment(std::string_view name) const {
    if (names_nothing(name)) return std::nullopt;
    return environment_variable(widen(name).c_str());
}

std::string WindowsPlatform::home_folder() const {
    // A variable that is set but empty counts as absent, because an empty string would be no
    // usable folder. The same holds for HOMEPATH below.
    if (auto profile = environment_variable(L"USERPROFILE"); profile && !profile->empty()) return *profile;
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, buffer)) && buffer[0])
        return narrow(buffer);
    auto drive = environment_variable(L"HOMEDRIVE");
    auto home = environment_variable(L"HOMEPATH");
    if (drive && home && !home->empty()) return *drive + *home;
    return temp_folder();
}

std::string WindowsPlatform::temp_folder() const {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return "C:\\Windows\\Temp";
        // As with environment variables, a length below the buffer size means success; otherwise
        // it is the size needed and the call is repeated.
        if (length < buffer.size()) {
            // "C:\Temp\" becomes "C:\Temp", while "C:\" already has just three characters and
            // keeps its separator; without it, "C:" would mean the current folder of that drive.
            std::string folder = narrow(std::wstring_view(buffer.data(), length));
            // Without its trailing separator, unless that is the root's.
            while (folder.size() > 3 && core::is_path_separator(folder.back())) folder.pop_back();
            return folder;
        }
        buffer.resize(length + 1);
    }
}

// True for a link whose target is gone, since the link's own attributes are read.
bool WindowsPlatform::exists(std::string_view path) const noexcept {
    try {
        return attributes_of(path) != INVALID_FILE_ATTRIBUTES;
    } catch (...) {
        return false;
    }
}

// A link to a folder carries the directory attribute and gives true here, although file_kind calls
// it a link. Code that must not enter links has to ask file_kind.
bool WindowsPlatform::is_directory(std::string_view path) const noexcept {
    try {
        const DWORD attributes = attributes_of(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } catch (...) {
        return false;
    }
}

std::string WindowsPlatform::read_file(std::string_view path, std::size_t max_bytes) const {
    return read_regular_file(path, max_bytes, true);
}

std::string WindowsPlatform::read_file_prefix(std::string_view path, std::size_t max_bytes) const {
    return read_regular_file(path, max_bytes, false);
}

std::unique_ptr<OutputFile> WindowsPlatform::create_file(std::string_view path) {
    HANDLE handle = open_for_writing(path);
    if (handle == INVALID_HANDLE_VALUE) throw PlatformError(error_text(GetLastError(), path));
    return std::make_unique<WindowsOutputFile>(handle, std::string(path));
}

// The target keeps its old content until the final rename, so a failure before that point leaves
// it untouched. Errors name the target, not the temporary file, as that is the path the caller
// knows.
void WindowsPlatform::replace_file_atomically(std::string_view path, std::string_view bytes) {
    if (names_nothing(path)) throw PlatformError(error_text(ERROR_INVALID_NAME, path));
    const std::string target(path);
    const auto separator = target.find_last_of("\\/");
    // "C:\data\a.json" splits into "C:\data\" and "a.json". The temporary file goes into the same
    // folder because the final move is a rename, which cannot cross volumes without the copy flag.
    const std::string folder = separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? target : target.substr(separator + 1);
    // Has to come before the creation: a leftover with this process's own id would have the name
    // about to be used, and CREATE_NEW would fail on it.
    remove_stale_siblings(folder, name);
    const std::string temporary = folder + core::atomic_sibling_name(name, GetCurrentProcessId());
    {
        // The inner block ends the handle's life before the move. The handle shares no deletion,
        // so a rename would fail while it is open. If the creation itself fails, nothing is
        // deleted, since the file at that name is not ours.
        Handle file(create_exclusively(temporary));
        if (!file.valid()) throw PlatformError(error_text(GetLastError(), path));
        try {
            write_all(file.get(), bytes, path);
            // The content is flushed before the rename, so that after a power loss the target's
            // name should not point to data that was never written out.
            if (!FlushFileBuffers(file.get())) throw PlatformError(error_text(GetLastError(), path));
        } catch (...) {
            // Closed first, because DeleteFileW would be refused while this handle is open.
            file.close();
            DeleteFileW(widen(temporary).c_str());
            throw;
        }
        if (!file.close()) {
            // Saved before the cleanup, because DeleteFileW may replace the last error with its
            // own.
            const DWORD error = GetLastError();
            DeleteFileW(widen(temporary).c_str());
            throw PlatformError(error_text(error, path));
        }
    }
    if (!MoveFileExW(widen(temporary).c_str(), widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(widen(temporary).c_str());
        throw PlatformError(error_text(error, path));
    }
}

bool WindowsPlatform::remove_file(std::string_view path) noexcept {
    try {
        return !names_nothing(path) && DeleteFileW(widen(path).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

// Creates the missing folders from the root downwards and stops at the first failure. Folders made
// before that stay in place.
FolderResult WindowsPlatform::create_folders(std::string_view path) {
    if (names_nothing(path)) return {FolderResult::Kind::other_error, error_text(ERROR_INVALID_NAME, path)};
    // Windows resolves "." and ".." as text, so the walk does the same.
    const std::string normal = core::normalize_path(path);
    std::string current(core::path_prefix(normal));
    std::string_view rest = std::string_view(normal).substr(current.size());
    if (!rest.empty() && rest.front() == '\\') {
        current += '\\';
        rest.remove_prefix(1);
    }
    // Marks where the components begin, so that a separator is added only between them. With the
    // prefix "C:" and the rest "\a\b", current starts as "C:\" and base is 3; "a" is appended
    // directly, then length 4 exceeds 3 and "\b" follows.
    const std::size_t base = current.size();
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t end = rest.find('\\', pos);
        if (end == std::string_view::npos) end = rest.size();
        if (current.size() > base) current += '\\';
        current.append(rest.substr(pos, end - pos));
        pos = end + 1;

        // Existing folders are recognised before any attempt to create them, because
        // CreateDirectoryW can answer "access denied" for a folder that is there but whose parent
        // permits no new entries.
        const DWORD attributes = attributes_of(current);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (CreateDirectoryW(widen(current).c_str(), nullptr)) continue;
        const DWORD error = GetLastError();
        // If the first probe already saw something, it was not a folder, so a file is in the way
        // and the error stands. Only a name that was missing then is probed again.
        if (error == ERROR_ALREADY_EXISTS && attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD now = attributes_of(current);  // made by someone else meanwhile
            if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) continue;
        }
        return {is_access_denied(error) ? FolderResult::Kind::access_denied : FolderResult::Kind::other_error,
                error_text(error, path)};
    }
    return {};
}

// Every failure reads as an absent value: a missing key, refused access, another data type or an
// exception.
std::optional<std::string> WindowsPlatform::read_registry_string(RegistryHive hive, std::string_view key,
                                                                 std::string_view value_name) const {
    try {
        // A NUL would cut the name short and read a different key or value. An empty value name is
        // allowed and selects the key's default value.
        if (key.find('\0') != std::string_view::npos || value_name.find('\0') != std::string_view::npos)
            return std::nullopt;
        HKEY opened = nullptr;
        if (RegOpenKeyExW(hive == RegistryHive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                          widen(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return std::nullopt;
        const std::wstring name = widen(value_name);
        const DWORD accepted = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
        std::optional<std::string> result;
        std::vector<wchar_t> buffer(256);
        // The limit keeps a value that changes constantly from holding the loop forever; after
        // eight attempts that were all too small, the result stays empty.
        for (int attempt = 0; attempt < 8; ++attempt) {
            DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            const LSTATUS status = RegGetValueW(opened, nullptr, name.c_str(), accepted, nullptr, buffer.data(), &size);
            if (status == ERROR_MORE_DATA) {
                // The size is in bytes, the buffer in characters: 600 bytes needed give 300 + 2 =
                // 302 characters.
                buffer.resize(size / sizeof(wchar_t) + 2);
                continue;  // the value grew meanwhile, or was larger than the buffer
            }
            if (status == ERROR_SUCCESS) result = text_before_nul(buffer.data(), size / sizeof(wchar_t));
            break;
        }
        RegCloseKey(opened);
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

void WindowsPlatform::open_with_shell(std::string_view address) {
    if (names_nothing(address)) throw PlatformError(error_text(ERROR_INVALID_NAME, address));
    const std::wstring target = widen(address);
    // Some handlers are reached through COM; the shell wants it initialised.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Cleared so that an error left by an earlier call is not reported as this one's reason; the
    // result code is then used instead.
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE result = ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Read before CoUninitialize, which may change it.
    const DWORD last_error = GetLastError();
    // Each successful CoInitializeEx needs its counterpart, including S_FALSE for a thread that
    // was already initialised. If the thread already uses another COM mode the call fails, and
    // there is nothing to undo.
    if (SUCCEEDED(com)) CoUninitialize();
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    // ShellExecuteW returns a number disguised as a handle; values above 32 mean success.
    if (code > 32) return;
    throw PlatformError(error_text(last_error != ERROR_SUCCESS ? last_error : shell_error(code), address));
}

// Starts the process without waiting for it. Success means only that it was created, not that it
// went on to run properly.
void WindowsPlatform::start_process(const ProcessRequest& request) {
    const std::optional<std::string> line = windows_command_line(request.application, request.arguments);
    // A NUL would end the command line early and silently drop the arguments after it.
    if (!line || names_nothing(request.application) || line->find('\0') != std::string::npos)
        throw PlatformError(error_text(ERROR_INVALID_NAME, request.application));
    std::wstring command = widen(*line);  // CreateProcessW may write into it
    const std::wstring folder = widen(request.working_folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no separate application name, Windows takes the program from the start of the command
    // line, so the quoting done by windows_command_line decides what runs. An empty working folder
    // becomes null, which gives the new process this one's current folder.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, request.inherit_handles ? TRUE : FALSE,
                        request.creation_flags, nullptr, folder.empty() ? nullptr : folder.c_str(), &startup,
                        &process))
        throw PlatformError(error_text(GetLastError(), request.application));
    // Closing these handles does not end the process; keeping them would hold its kernel objects
    // for as long as this program runs.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

bool WindowsPlatform::set_app_user_model_id(std::string_view id) {
    // Looked up at run time: the call exists from Windows 7 on.
    using SetId = HRESULT(WINAPI*)(PCWSTR);
    // Finds the library only if it is already loaded and takes no reference, so nothing has to be
    // freed.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (!shell) return false;
    FARPROC found = GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID");
    if (!found) return false;
    // The step through a plain function pointer avoids compiler warnings about casting between
    // unrelated function types.
    auto set_id = reinterpret_cast<SetId>(reinterpret_cast<void (*)()>(found));
    return SUCCEEDED(set_id(widen(id).c_str()));
}

std::uint32_t WindowsPlatform::process_id() const { return GetCurrentProcessId(); }

std::string WindowsPlatform::executable_path() const {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path that is too long is cut off and the buffer size returned, so only a smaller
        // length proves that it is complete. The size needed is not reported, hence the doubling
        // from 260 up to 33280, after which an empty string is returned.
        if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// Ends the process without unwinding the stack, so destructors of live local objects do not run
// and open streams should be closed beforehand.
void WindowsPlatform::exit_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(status));
    std::_Exit(status);
}

// --- Folder listings, file kinds, streamed reads and link-safe removal ---

namespace {

// The order matters. INVALID_FILE_ATTRIBUTES has all bits set and would pass every later test, and
// a junction carries both the reparse and the directory bit, so the link test precedes the folder
// test.
FileKind kind_of_attributes(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::other;
    return FileKind::file;
}


// Opens one component without following a reparse point; `folder` asks for
// a folder handle. The handle shares no deletion, so the component cannot be
// renamed or swapped for a link while it is held.
HANDLE open_component(const std::wstring& path, bool folder) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, so a folder standing where
    // the last component should be a file already fails to open.
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_FLAG_SEQUENTIAL_SCAN);
    return CreateFileW(path.c_str(), folder ? FILE_READ_ATTRIBUTES : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

// Returns either a complete listing or throws; links are listed as links, and the order is
// whatever the file system gives.
std::vector<FolderEntry> WindowsPlatform::list_folder(std::string_view path) const {
    if (names_nothing(path)) throw PlatformError(error_text(ERROR_INVALID_NAME, path));
    std::wstring pattern = widen(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    // "C:\data" becomes "C:\data\*"; without the star the search would find the folder itself
    // instead of its contents.
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    QuietCriticalErrors quiet;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};  // an empty folder (a root has no "." entry)
        throw PlatformError(error_text(error, path));
    }
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        entries.push_back({narrow(name), kind_of_attributes(found.dwFileAttributes)});
    } while (FindNextFileW(search, &found));
    // FindNextFileW returns false both at the end and on an error. The reason is taken before
    // FindClose can change it, and anything but ERROR_NO_MORE_FILES rejects the partial list.
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) throw PlatformError(error_text(error, path));
    return entries;
}

FileKind WindowsPlatform::file_kind(std::string_view path) const noexcept {
    try {
        return kind_of_attributes(attributes_of(path));  // GetFileAttributesW does not follow links
    } catch (...) {
        return FileKind::missing;
    }
}

// Opens a file by walking relative_path one component at a time and refusing a link at each step.
// Links within folder itself are followed, since only the components below it are checked.
std::unique_ptr<InputFile> WindowsPlatform::open_file_beneath(std::string_view folder,
                                                              std::string_view relative_path) const {
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    if (names_nothing(folder) || !core::is_safe_relative_path(relative_path))
        throw PlatformError(error_text(ERROR_INVALID_NAME, shown));
    const std::vector<std::string> components = core::relative_components(relative_path);

    QuietCriticalErrors quiet;
    std::wstring path = widen(folder);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    std::vector<std::unique_ptr<Handle>> held;  // every folder on the way, until the file is open
    // For "a\b\c.txt" the first two turns open and keep folder handles, and the third opens the
    // file and returns. The loop runs to its end only when there are no components, which the
    // throw after it reports.
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        path += L'\\';
        path += widen(components[i]);
        auto handle = std::make_unique<Handle>(open_component(path, !last));
        if (!handle->valid()) throw PlatformError(error_text(GetLastError(), shown));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle->get(), &info)) throw PlatformError(error_text(GetLastError(), shown));
        // The component was opened without following it, so these attributes describe the link and
        // not its target.
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            throw PlatformError(error_text(ERROR_CANT_ACCESS_FILE, shown));
        const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!last) {
            if (!is_folder) throw PlatformError(error_text(ERROR_DIRECTORY, shown));
            held.push_back(std::move(handle));
            continue;
        }
        if (is_folder || GetFileType(handle->get()) != FILE_TYPE_DISK)
            throw PlatformError(error_text(ERROR_ACCESS_DENIED, shown));
        const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // The stream takes over the file handle, and the folder handles close as the function
        // returns.
        return std::make_unique<WindowsInputFile>(handle->release(), size, shown);
    }
    throw PlatformError(error_text(ERROR_INVALID_NAME, shown));
}

// Never empties or removes a real folder. A path whose attributes cannot be read is reported as
// missing, and failures come back as a result rather than an exception.
RemoveResult WindowsPlatform::remove_file_or_link(std::string_view path) {
    try {
        const DWORD attributes = attributes_of(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return {RemoveResult::Kind::missing, {}};
        const std::wstring wide = widen(path);
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && !link) return {RemoveResult::Kind::refused, error_text(ERROR_DIRECTORY, path)};
        // A folder link goes with RemoveDirectoryW, which removes the link
        // and leaves its target alone; DeleteFileW removes a file link itself.
        const BOOL done = folder ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
        if (done) return {};
        const DWORD error = GetLastError();
        // The entry can disappear between the probe and the deletion; that gives the same answer
        // as if it had been missing from the start.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {RemoveResult::Kind::missing, {}};
        return {RemoveResult::Kind::refused, error_text(error, path)};
    } catch (const std::exception& e) {
        return {RemoveResult::Kind::refused, e.what()};
    }
}

// --- Exclusive creation and streamed reading -------------------------------

std::unique_ptr<OutputFile> WindowsPlatform::create_new_file(std::string_view path) {
    HANDLE handle = create_exclusively(path);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved first, because the attribute probe below may overwrite the last error.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return nullptr;
        // A folder (or a folder link) at the name answers "access denied".
        if (error == ERROR_ACCESS_DENIED && attributes_of(path) != INVALID_FILE_ATTRIBUTES) return nullptr;
        throw PlatformError(error_text(error, path));
    }
    return std::make_unique<WindowsOutputFile>(handle, std::string(path));
}

// Unlike open_file_beneath, this checks only the last component for a link. Sharing includes
// deletion, so others may rename or delete the file while it is being streamed.
std::unique_ptr<InputFile> WindowsPlatform::open_file_stream(std::string_view path) const {
    if (names_nothing(path)) throw PlatformError(error_text(ERROR_INVALID_NAME, path));
    HANDLE opened = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) throw PlatformError(error_text(GetLastError(), path));
    // Takes ownership before the checks, so that a throw closes the handle; release() gives it up
    // once the file is accepted.
    Handle guard(opened);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileInformationByHandle(opened, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        throw PlatformError(error_text(ERROR_INVALID_FUNCTION, path));
    const std::uint64_t size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return std::make_unique<WindowsInputFile>(guard.release(), size, std::string(path));
}

std::unique_ptr<Platform> make_native_platform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace velmora::platform
