// The Windows file system's creations, renames and removals.
#include "platform/windows/windows_platform.hpp"
#include "platform/windows/windows_text.hpp"
#include "platform/windows/windows_io.hpp"

#include <vector>

#include "core/relative_path.hpp"
#include "core/windows_path.hpp"

namespace velmora::platform {

using win::error;
using win::Handle;
using win::names_nothing;
using win::widen;

namespace {

// A failure of create_folders: refused for lack of permission, or other
// (a file in the way is no exclusive creation's "already exists").
PlatformError folder_error(DWORD code, std::string_view path) {
    PlatformError failure = error(code, path);
    if (failure.reason() == PlatformError::Reason::access_denied) return failure;
    return PlatformError(failure.what());
}

}  // namespace

std::unique_ptr<OutputFile> WindowsPlatform::create_new_file(std::string_view path) {
    if (names_nothing(path)) throw error(ERROR_INVALID_NAME, path);
    // CREATE_NEW fails on any existing name, and a reparse point there is
    // not followed.
    HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder (or a folder link) at the name answers "access denied".
        if (code == ERROR_ACCESS_DENIED && win::attributes_of(path) != INVALID_FILE_ATTRIBUTES)
            throw error(ERROR_FILE_EXISTS, path);
        throw error(code, path);
    }
    return win::make_output_file(handle, std::string(path));
}

AppendedFile WindowsPlatform::open_for_append_beneath(std::string_view folder, std::string_view relative_path) {
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    if (names_nothing(folder) || !core::is_safe_relative_path(relative_path)) throw error(ERROR_INVALID_NAME, shown);
    std::vector<std::string> components = core::relative_components(relative_path);
    const std::string name = components.back();
    components.pop_back();
    const win::HeldFolders folders = win::hold_folders_beneath(folder, components, shown, false);
    win::QuietCriticalErrors quiet;
    const std::wstring path = folders.path + L'\\' + widen(name);
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) throw error(GetLastError(), shown);
    const BY_HANDLE_FILE_INFORMATION info = win::checked_component(file.get(), false, shown);
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END)) throw error(GetLastError(), shown);
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return {win::make_output_file(file.release(), shown), size};
}

void WindowsPlatform::create_folders(std::string_view path) {
    if (names_nothing(path)) throw folder_error(ERROR_INVALID_NAME, path);
    // Windows resolves "." and ".." as text, so the walk does the same.
    const std::string normal = core::normalize_path(path);
    std::string current(core::path_prefix(normal));
    std::string_view rest = std::string_view(normal).substr(current.size());
    if (!rest.empty() && rest.front() == '\\') {
        current += '\\';
        rest.remove_prefix(1);
    }
    const std::size_t base = current.size();
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t end = rest.find('\\', pos);
        if (end == std::string_view::npos) end = rest.size();
        if (current.size() > base) current += '\\';
        current.append(rest.substr(pos, end - pos));
        pos = end + 1;

        const DWORD attributes = win::attributes_of(current);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (CreateDirectoryW(widen(current).c_str(), nullptr)) continue;
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS && attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD now = win::attributes_of(current);  // made by someone else meanwhile
            if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) continue;
        }
        throw folder_error(code, path);
    }
}

void WindowsPlatform::create_folder_beneath(std::string_view folder, std::string_view relative_path) {
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    if (names_nothing(folder) || !core::is_safe_relative_path(relative_path)) throw error(ERROR_INVALID_NAME, shown);
    win::hold_folders_beneath(folder, core::relative_components(relative_path), shown, true);
}

void WindowsPlatform::rename_replacing(std::string_view from, std::string_view to) {
    if (names_nothing(from) || names_nothing(to)) throw error(ERROR_INVALID_NAME, names_nothing(from) ? from : to);
    const DWORD attributes = win::attributes_of(from);
    if (attributes == INVALID_FILE_ATTRIBUTES) throw error(GetLastError(), from);
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) throw error(ERROR_ACCESS_DENIED, from);
    // No MOVEFILE_COPY_ALLOWED: the same volume only. A reparse point at
    // `to` is replaced itself.
    if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw error(GetLastError(), to);
}

Removal WindowsPlatform::remove_file_or_link(std::string_view path) {
    const DWORD attributes = win::attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Removal::missing;
    const std::wstring wide = widen(path);
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && !link) throw error(ERROR_DIRECTORY, path);
    // A folder link goes with RemoveDirectoryW, which removes the link
    // and leaves its target alone; DeleteFileW removes a file link itself.
    if (folder ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str())) return Removal::removed;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Removal::missing;
    throw error(code, path);
}

Removal WindowsPlatform::remove_empty_folder(std::string_view path) {
    const DWORD attributes = win::attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Removal::missing;
    // RemoveDirectoryW would remove a junction or a folder link itself: a
    // link is refused here, as a file is.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw error(ERROR_DIRECTORY, path);
    if (RemoveDirectoryW(widen(path).c_str())) return Removal::removed;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Removal::missing;
    throw error(code, path);
}

}  // namespace velmora::platform
