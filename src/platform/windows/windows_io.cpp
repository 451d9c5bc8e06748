// windows_text.hpp first: <windows.h> defines macros with the names of some
// of the platform's constants.
#include "platform/windows/windows_text.hpp"

#include "platform/windows/windows_io.hpp"

#include <algorithm>

namespace velmora::platform::win {
namespace {

// 2^62: beyond any file, within every system's file offsets.
constexpr std::uint64_t LOCK_OFFSET = std::uint64_t{1} << 62;

// Splits the offset into 32-bit halves: 2^62 gives Offset 0 and OffsetHigh 0x40000000. Locking and
// unlocking both take it from here, because an unlock must name exactly the range that was locked.
OVERLAPPED lock_position() {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(LOCK_OFFSET & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(LOCK_OFFSET >> 32);
    return position;
}

// Owns the handle it is given. The size is the one passed in at creation and is not read again, so
// it does not follow a file that grows.
class WindowsInputFile final : public InputFile {
public:
    WindowsInputFile(HANDLE handle, std::uint64_t size, std::string path)
        : handle_(handle), size_(size), path_(std::move(path)) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
        // ReadFile counts in a DWORD, so one call asks for at most 1 GiB and may return less than
        // capacity; 0 for a non-empty buffer means the end of the file.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_.get(), buffer, want, &got, nullptr)) throw error(GetLastError(), path_);
        return got;
    }
    std::uint64_t size() const override { return size_; }

private:
    Handle handle_;
    std::uint64_t size_;
    std::string path_;
};

// Writing, flushing and locking go through open_handle(), so using a closed file throws instead of
// handing Windows an invalid handle.
class WindowsOutputFile final : public OutputFile {
public:
    WindowsOutputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void write(std::string_view bytes) override { write_all(open_handle(), bytes, path_); }
    void flush_to_disk() override {
        if (!FlushFileBuffers(open_handle())) throw error(GetLastError(), path_);
    }
    void lock_exclusively() override {
        if (!lock_byte(open_handle())) throw error(GetLastError(), path_);
    }
    // Closing the handle releases its lock.
    void close() override {
        // A second close() succeeds, as Handle::close() then has nothing to do. The destructor
        // closes too but drops the result, so a caller that must know of a failure calls this.
        if (!handle_.close()) throw error(GetLastError(), path_);
    }

private:
    HANDLE open_handle() const {
        if (!handle_.valid()) throw PlatformError("write to a closed file: '" + path_ + "'");
        return handle_.get();
    }
    Handle handle_;
    std::string path_;
};

}  // namespace

bool names_nothing(std::string_view path) { return path.empty() || path.find('\0') != std::string_view::npos; }

DWORD attributes_of(std::string_view path) {
    // The wide path is passed as a C string, which would end at an embedded NUL and probe a
    // shorter path.
    if (names_nothing(path)) return INVALID_FILE_ATTRIBUTES;
    QuietCriticalErrors quiet;
    return GetFileAttributesW(widen(path).c_str());
}

void write_all(HANDLE handle, std::string_view bytes, std::string_view path) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) throw error(GetLastError(), path);
        // Advances by what was written, not by what was asked, so a short write goes on with the
        // rest.
        bytes.remove_prefix(written);
    }
}

HANDLE open_component(const std::wstring& path, bool folder, DWORD access) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_FLAG_SEQUENTIAL_SCAN);
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
}

BY_HANDLE_FILE_INFORMATION checked_component(HANDLE handle, bool folder, std::string_view shown) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) throw error(GetLastError(), shown);
    // open_component() opens a link itself rather than its target, so a link shows up here by its
    // attribute.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) throw error(ERROR_CANT_ACCESS_FILE, shown);
    const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && !is_folder) throw error(ERROR_DIRECTORY, shown);
    // Pipes and consoles are not folders either; the file type check keeps them out.
    if (!folder && (is_folder || GetFileType(handle) != FILE_TYPE_DISK)) throw error(ERROR_ACCESS_DENIED, shown);
    return info;
}

// Works downwards, checking each folder before stepping below it: C:\Data with components a and b
// opens C:\Data\a, then C:\Data\a\b. The starting folder itself is neither opened nor checked
// here. A throw closes the handles taken so far but leaves the folders already made.
HeldFolders hold_folders_beneath(std::string_view folder, const std::vector<std::string>& components,
                                 std::string_view shown, bool create) {
    QuietCriticalErrors quiet;
    HeldFolders folders;
    folders.path = widen(folder);
    while (!folders.path.empty() && (folders.path.back() == L'\\' || folders.path.back() == L'/'))
        folders.path.pop_back();
    for (const std::string& component : components) {
        folders.path += L'\\';
        folders.path += widen(component);
        // A name that already exists is accepted here even when it is a file; checked_component()
        // then refuses it.
        if (create && !CreateDirectoryW(folders.path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw error(GetLastError(), shown);
        auto handle = std::make_unique<Handle>(open_component(folders.path, true, FILE_READ_ATTRIBUTES));
        if (!handle->valid()) throw error(GetLastError(), shown);
        checked_component(handle->get(), true, shown);
        folders.held.push_back(std::move(handle));
    }
    return folders;
}

bool lock_byte(HANDLE handle) {
    OVERLAPPED position = lock_position();
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position) != 0;
}

void unlock_byte(HANDLE handle) {
    OVERLAPPED position = lock_position();
    UnlockFileEx(handle, 0, 1, 0, &position);
}

std::unique_ptr<InputFile> make_input_file(HANDLE handle, std::uint64_t size, std::string path) {
    return std::make_unique<WindowsInputFile>(handle, size, std::move(path));
}

std::unique_ptr<OutputFile> make_output_file(HANDLE handle, std::string path) {
    return std::make_unique<WindowsOutputFile>(handle, std::move(path));
}

}  // namespace velmora::platform::win
