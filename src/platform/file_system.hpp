// The file system as the launcher needs it: a small set of primitives, each
// one operating-system call or a short fixed walk. Compositions of them
// (atomic replace) live above, in platform.hpp. Paths are Windows path text
// (backslashes, drive letters) on every host; errors follow error.hpp.
//
// Links: every operation named "beneath" walks from a given folder through
// real folders only and never follows a link below it; the others that say
// so never follow a link at the last component. A link is a symbolic link,
// a junction or any other reparse point.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_style.hpp"
#include "platform/error.hpp"

namespace velmora::platform {

// What a path names itself, a link reported as a link and never followed.
enum class FileKind { missing, file, folder, link, other };

struct FolderEntry {
    std::string name;  // the last component, as the file system spells it
    FileKind kind;
};

// A regular file opened for reading in chunks.
class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `capacity` bytes; 0 at the end of the file.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    // The file's size when it was opened.
    virtual std::uint64_t size() const = 0;
};

// A regular file opened for writing in byte mode.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view bytes) = 0;
    // Makes what was written durable (fsync, FlushFileBuffers).
    virtual void flush_to_disk() = 0;
    // Takes an advisory exclusive lock on the file, held by this open file
    // until it is closed; FileSystem::is_locked sees it from any process.
    // Throws PlatformError (reason locked) when another open file holds it.
    virtual void lock_exclusively() = 0;
    virtual void close() = 0;  // idempotent; releases the lock
};

// An existing file opened for appending, and its size when opened.
struct AppendedFile {
    std::unique_ptr<OutputFile> file;
    std::uint64_t size = 0;
};

// What a removal found: the entry removed, or nothing there (already gone).
enum class Removal { removed, missing };

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The rules of the paths this file system takes and gives (windows
    // unless the implementation says otherwise).
    virtual core::PathStyle path_style() const { return core::PathStyle::windows; }

    // --- Questions ------------------------------------------------------------
    // Whether the path names anything, links followed. Never fails.
    virtual bool exists(std::string_view path) const noexcept = 0;
    // Whether the path names a folder, links followed. Never fails.
    virtual bool is_directory(std::string_view path) const noexcept = 0;
    // The kind of what the path names, links not followed. Never fails.
    virtual FileKind file_kind(std::string_view path) const noexcept = 0;
    // The entries of a folder ("." and ".." left out), each with its own kind.
    virtual std::vector<FolderEntry> list_folder(std::string_view path) const = 0;
    // The bytes free for this user on the volume that holds the folder.
    virtual std::uint64_t free_space(std::string_view folder) const = 0;
    // Whether an open file holds the lock of OutputFile::lock_exclusively on
    // the regular file at `path`; false when there is none (nothing there,
    // or a link, which is never followed).
    virtual bool is_locked(std::string_view path) const = 0;

    // --- Reading --------------------------------------------------------------
    // Only a regular file is read: a folder, pipe, socket or device is
    // refused before a byte is read, so a FIFO or a link to /dev/zero in a
    // file's place cannot stall or flood the caller.
    // The whole file, which may hold at most max_bytes; a larger one is refused.
    virtual std::string read_file(std::string_view path, std::size_t max_bytes) const = 0;
    // At most max_bytes from the start of the file, however large it is.
    virtual std::string read_file_prefix(std::string_view path, std::size_t max_bytes) const = 0;
    // Opens `folder` joined with `relative_path` for reading. The relative
    // path must pass core::is_safe_relative_path. Links at or above `folder`
    // are followed as usual; below it every component must be a real folder
    // and the last a regular file.
    virtual std::unique_ptr<InputFile> open_file_beneath(std::string_view folder,
                                                         std::string_view relative_path) const = 0;

    // --- Writing --------------------------------------------------------------
    // Creates a new, empty file. Reason already_exists when the name is taken
    // by anything (a file, a folder, a link, even a dangling one): a link
    // there is never followed.
    virtual std::unique_ptr<OutputFile> create_new_file(std::string_view path) = 0;
    // Opens an existing regular file beneath `folder` (as open_file_beneath
    // walks) for appending, as a partial download is resumed.
    virtual AppendedFile open_for_append_beneath(std::string_view folder, std::string_view relative_path) = 0;
    // Creates the folder and its missing parents; an existing folder is fine.
    // Reason access_denied when refused for lack of permission.
    virtual void create_folders(std::string_view path) = 0;
    // Creates `relative_path`'s missing folders beneath `folder`; each
    // component, new or existing, must be a real folder.
    virtual void create_folder_beneath(std::string_view folder, std::string_view relative_path) = 0;
    // Renames a regular file to `to` on the same volume, replacing what is
    // there except a folder. Neither end is followed: a link at `from` is
    // refused, a link at `to` is replaced itself.
    virtual void rename_replacing(std::string_view from, std::string_view to) = 0;
    // Removes a file, or a link itself (never what it points at); refuses a
    // folder, and a file that is in use or protected.
    virtual Removal remove_file_or_link(std::string_view path) = 0;
    // Removes an empty folder; refuses a link (never followed), a file and a
    // folder that is not empty.
    virtual Removal remove_empty_folder(std::string_view path) = 0;
};

}  // namespace velmora::platform
