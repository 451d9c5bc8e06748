// What the Windows platform's files share: handles that close themselves,
// quiet probes of drives, attributes, whole writes, the advisory lock's
// byte, and the open file types. Includes <windows.h>: include it after
// the platform's own headers, whose constants some of its macros name.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.hpp"

namespace velmora::platform::win {

// An empty path, or one holding a NUL, names nothing.
bool names_nothing(std::string_view path);

// Probing a drive without a medium must not bring up the system's "no disk"
// box; this turns it off for the calling thread while a probe runs.
class QuietCriticalErrors {
public:
    QuietCriticalErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_); }
    ~QuietCriticalErrors() { SetThreadErrorMode(previous_, nullptr); }
    QuietCriticalErrors(const QuietCriticalErrors&) = delete;
    QuietCriticalErrors& operator=(const QuietCriticalErrors&) = delete;

private:
    DWORD previous_ = 0;
};

// The path's attributes (links not followed), INVALID_FILE_ATTRIBUTES when
// it names nothing.
DWORD attributes_of(std::string_view path);

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    bool close() {
        if (!valid()) return true;
        HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

void write_all(HANDLE handle, std::string_view bytes, std::string_view path);

// The advisory lock is one byte far past the end of any real file, so that
// holding it blocks no read or write of the data (Windows locks are
// mandatory for the bytes they cover). Locking it fails at once when
// another handle holds it.
bool lock_byte(HANDLE handle);
void unlock_byte(HANDLE handle);

// Opens one component without following a reparse point; `folder` asks for
// a folder handle. The handle shares no deletion, so the component cannot be
// renamed or swapped for a link while it is held.
HANDLE open_component(const std::wstring& path, bool folder, DWORD access);

// The information of an opened component, refusing a reparse point and a
// component of the wrong kind (a folder where a file is wanted, or not).
BY_HANDLE_FILE_INFORMATION checked_component(HANDLE handle, bool folder, std::string_view shown);

// The folders `components` below `folder`, each opened as a real folder and
// held, so that none is renamed or swapped for a link while a caller works
// beneath them; with `create`, the missing ones are made first. `path` is
// the last folder reached.
struct HeldFolders {
    std::vector<std::unique_ptr<Handle>> held;
    std::wstring path;
};
HeldFolders hold_folders_beneath(std::string_view folder, const std::vector<std::string>& components,
                                 std::string_view shown, bool create);

// Handles taken over by the open file types.
std::unique_ptr<InputFile> make_input_file(HANDLE handle, std::uint64_t size, std::string path);
std::unique_ptr<OutputFile> make_output_file(HANDLE handle, std::string path);

}  // namespace velmora::platform::win
