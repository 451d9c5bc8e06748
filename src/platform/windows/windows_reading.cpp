// The Windows file system's questions and reads.
#include "platform/windows/windows_platform.hpp"
#include "platform/windows/windows_text.hpp"
#include "platform/windows/windows_io.hpp"

#include <algorithm>
#include <vector>

#include "core/relative_path.hpp"
#include "core/windows_path.hpp"

namespace velmora::platform {

using win::error;
using win::Handle;
using win::names_nothing;
using win::narrow;
using win::widen;

namespace {

FileKind kind_of_attributes(DWORD attributes) {
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be tested first, or a missing path
    // would pass for a link.
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::missing;
    // A folder link or junction carries the folder bit too, so the link test comes before the
    // folder test: 0x410 gives link, 0x10 gives folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::other;
    return FileKind::file;
}

// Opens for reading without waiting on anything: a named pipe that is busy
// fails at once, and a pipe server gets no right to act as this user.
HANDLE open_for_reading(std::string_view path, DWORD extra_flags = 0) {
    // The callers read GetLastError after an invalid handle, so a refused name leaves a code there
    // as a failed open would.
    if (names_nothing(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    win::QuietCriticalErrors quiet;
    // Sharing all three rights lets others go on writing, renaming or deleting the file. The open
    // still fails with a sharing violation when another holder denies reading.
    return CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | extra_flags, nullptr);
}

// Reads a file on a disk: the whole of it, refusing one of more than
// max_bytes (whole_file), or its first max_bytes. A pipe, the console or
// another device opened under a file's name is refused before a byte is
// read from it.
std::string read_regular_file(std::string_view path, std::size_t max_bytes, bool whole_file) {
    Handle file(open_for_reading(path));
    if (!file.valid()) throw error(GetLastError(), path);
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw PlatformError("Not a regular file: '" + std::string(path) + "'");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) throw error(GetLastError(), path);
    // The same code CreateFileW gives when a folder is opened as a file.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw error(ERROR_ACCESS_DENIED, path);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (whole_file && size > max_bytes) throw error(ERROR_FILE_TOO_LARGE, path);

    // One byte past the limit tells a file that grew since it was measured.
    const std::size_t wanted = whole_file && max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
    std::string data;
    // The smaller of the two, so a short prefix of a huge file reserves only the prefix.
    data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes)));
    std::vector<char> buffer(65536);
    // With max_bytes 100 a whole read wants 101 bytes and a prefix 100. A file that grew to 150
    // after the measurement stops at 101 and is refused below. At SIZE_MAX nothing is added, as
    // the sum would wrap to 0.
    while (data.size() < wanted) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), wanted - data.size()));
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), want, &got, nullptr)) throw error(GetLastError(), path);
        // Zero bytes mean the end of the file, so one that shrank since it was measured comes back
        // shorter, without an error.
        if (got == 0) break;
        data.append(buffer.data(), got);
    }
    if (data.size() > max_bytes) throw error(ERROR_FILE_TOO_LARGE, path);
    return data;
}

}  // namespace

// False also covers a path whose attributes cannot be read and an exception on the way, so it does
// not prove that the name is free.
bool WindowsPlatform::exists(std::string_view path) const noexcept {
    try {
        return win::attributes_of(path) != INVALID_FILE_ATTRIBUTES;
    } catch (...) {
        return false;
    }
}

// A link to a folder carries the folder bit and counts as a directory here, while file_kind calls
// it a link.
bool WindowsPlatform::is_directory(std::string_view path) const noexcept {
    try {
        const DWORD attributes = win::attributes_of(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } catch (...) {
        return false;
    }
}

FileKind WindowsPlatform::file_kind(std::string_view path) const noexcept {
    try {
        return kind_of_attributes(win::attributes_of(path));  // GetFileAttributesW does not follow links
    } catch (...) {
        return FileKind::missing;
    }
}

std::vector<FolderEntry> WindowsPlatform::list_folder(std::string_view path) const {
    if (names_nothing(path)) throw error(ERROR_INVALID_NAME, path);
    std::wstring pattern = widen(path);
    // "C:\data" becomes "C:\data\*", and "C:\" becomes "C:\*" without a doubled separator.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    win::QuietCriticalErrors quiet;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // A folder that does not exist answers ERROR_PATH_NOT_FOUND, so it is thrown and not mistaken
    // for an empty one.
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return {};  // an empty folder (a root has no "." entry)
        throw error(code, path);
    }
    std::vector<FolderEntry> entries;
    // The first call has already filled `found`, so the body runs before the next entry is
    // fetched. `continue` jumps to the loop's condition and so still moves on.
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        entries.push_back({narrow(name), kind_of_attributes(found.dwFileAttributes)});
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which may overwrite it. An error in the middle of the listing throws,
    // so a partial list is not returned as a full one.
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) throw error(code, path);
    return entries;
}

std::uint64_t WindowsPlatform::free_space(std::string_view folder) const {
    if (names_nothing(folder)) throw error(ERROR_INVALID_NAME, folder);
    win::QuietCriticalErrors quiet;
    // This is the space open to the calling user, which a disk quota can make smaller than the
    // volume's free space.
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(widen(folder).c_str(), &available, nullptr, nullptr)) throw error(GetLastError(), folder);
    return available.QuadPart;
}

bool WindowsPlatform::is_locked(std::string_view path) const {
    // Nothing there, a folder (which opens only as a folder) and a link are
    // never locked; the open handle is checked again below.
    const DWORD attributes = win::attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    // Opening the link itself means that a link put there since the first check shows up in the
    // handle's attributes instead of being followed.
    Handle file(open_for_reading(path, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.valid()) {
        // A file that vanished in between is not locked. Other failures throw, a sharing violation
        // included, so true comes only from a byte lock.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME) return false;
        throw error(code, path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    // The lock is only a probe and is given back at once. While it is held, another program's own
    // attempt at that byte can fail.
    if (win::lock_byte(file.get())) {
        win::unlock_byte(file.get());
        return false;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION) return true;
    throw error(code, path);
}

// A file of exactly max_bytes is accepted, and one byte more throws ERROR_FILE_TOO_LARGE.
std::string WindowsPlatform::read_file(std::string_view path, std::size_t max_bytes) const {
    return read_regular_file(path, max_bytes, true);
}

// A longer file is cut at max_bytes without an error, so the caller cannot tell from the result
// that there was more.
std::string WindowsPlatform::read_file_prefix(std::string_view path, std::size_t max_bytes) const {
    return read_regular_file(path, max_bytes, false);
}

std::unique_ptr<InputFile> WindowsPlatform::open_file_beneath(std::string_view folder,
                                                              std::string_view relative_path) const {
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    // The check comes before the path is split, because back() and pop_back() below need at least
    // one component.
    if (names_nothing(folder) || !core::is_safe_relative_path(relative_path)) throw error(ERROR_INVALID_NAME, shown);
    std::vector<std::string> components = core::relative_components(relative_path);
    // For the components a, b and c.txt, the name is c.txt, and a and b are the folders to hold.
    const std::string name = components.back();
    components.pop_back();
    // Every folder on the way stays held until the file is open.
    const win::HeldFolders folders = win::hold_folders_beneath(folder, components, shown, false);
    win::QuietCriticalErrors quiet;
    Handle file(win::open_component(folders.path + L'\\' + widen(name), false, GENERIC_READ));
    if (!file.valid()) throw error(GetLastError(), shown);
    // The check looks at the open handle and not at the name, so what is checked is what will be
    // read.
    const BY_HANDLE_FILE_INFORMATION info = win::checked_component(file.get(), false, shown);
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The handle is released only after the checks, so a throw before this point leaves it with
    // `file`.
    return win::make_input_file(file.release(), size, shown);
}

}  // namespace velmora::platform
