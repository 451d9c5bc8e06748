// The one interface through which the launcher asks the operating system for
// anything. Paths are Windows path text (backslashes, drive letters) where
// path_style() says windows: the Windows implementation passes them through,
// the posix one with a drive mapping maps them to host paths, the in-memory
// one (tests) keeps a tree of its own. On a native Linux desktop the posix
// implementation says posix, and paths are the host's own.
// All text is UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_style.hpp"

namespace velmora::platform {

// A failed operating-system call; what() is the platform's own description.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegistryHive { local_machine, current_user };

struct FolderResult {
    enum class Kind { ok, access_denied, other_error };
    Kind kind = Kind::ok;
    std::string message;  // the platform's description when kind != ok
    bool ok() const { return kind == Kind::ok; }
};

// Windows process-creation flags, with their Windows values.
inline constexpr std::uint32_t DETACHED_PROCESS = 0x00000008;
inline constexpr std::uint32_t CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;

// How a program that was handed an address answered (open_with_program).
struct ProgramAnswer {
    enum class Kind { accepted, not_found, refused };
    Kind kind = Kind::accepted;
    std::string message;  // the platform's description when not accepted
    bool accepted() const { return kind == Kind::accepted; }
};

struct ProcessRequest {
    std::string application;             // program to run (full path or bare name)
    std::vector<std::string> arguments;  // without the program itself
    std::string working_folder;          // empty: inherit
    std::uint32_t creation_flags = 0;
    bool inherit_handles = false;
};

// --- Folder listings, file kinds, streamed reads and link-safe removal ---

// What a path names itself; a link (a symbolic link, a junction or any other
// reparse point) is reported as a link and never followed.
enum class FileKind { missing, file, folder, link, other };

struct FolderEntry {
    std::string name;  // the last component, as the file system spells it
    FileKind kind;
};

// A regular file opened for reading in chunks.
class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `capacity` bytes; 0 at the end of the file. Throws PlatformError.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    // The file's size when it was opened.
    virtual std::uint64_t size() const = 0;
};

struct RemoveResult {
    enum class Kind { removed, missing, refused };
    Kind kind = Kind::removed;
    std::string message;  // the platform's description when refused
};

// A file being written in byte mode. Writes throw PlatformError on failure.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void close() = 0;  // idempotent
};

class Platform {
public:
    virtual ~Platform() = default;

    // The rules of the paths this platform takes and gives (windows unless
    // the implementation says otherwise).
    virtual core::PathStyle path_style() const { return core::PathStyle::windows; }

    // Environment and well-known folders.
    virtual std::optional<std::string> environment(std::string_view name) const = 0;
    virtual std::string home_folder() const = 0;
    virtual std::string temp_folder() const = 0;

    // File system. exists() never fails: an error counts as absence.
    virtual bool exists(std::string_view path) const noexcept = 0;
    virtual bool is_directory(std::string_view path) const noexcept = 0;
    // Reading. The file is opened without blocking and must be a regular
    // file: a folder, pipe, socket or device is refused before a byte is
    // read, so a FIFO or a link to /dev/zero in a file's place cannot stall
    // or flood the caller.
    // read_file: the whole file, which may hold at most max_bytes; a larger
    // one is refused. Throws PlatformError.
    virtual std::string read_file(std::string_view path, std::size_t max_bytes) const = 0;
    // read_file_prefix: at most max_bytes from the start of the file, however
    // large it is. Throws PlatformError.
    virtual std::string read_file_prefix(std::string_view path, std::size_t max_bytes) const = 0;
    // Creates or truncates; throws PlatformError.
    virtual std::unique_ptr<OutputFile> create_file(std::string_view path) = 0;
    // Writes bytes to a sibling file, then replaces `path` with it in one
    // step; on failure the old file is untouched. The sibling is
    // "<path>.tmp-<process id>", created exclusively and never through a
    // link; siblings left by processes that are gone are removed first.
    // Throws PlatformError.
    virtual void replace_file_atomically(std::string_view path, std::string_view bytes) = 0;
    virtual bool remove_file(std::string_view path) noexcept = 0;
    // Creates the folder and its missing parents; an existing folder is fine.
    virtual FolderResult create_folders(std::string_view path) = 0;

    // --- Folder listings, file kinds, streamed reads and link-safe removal ---
    // The entries of a folder ("." and ".." left out), each with its own kind.
    // Throws PlatformError when the folder cannot be read.
    virtual std::vector<FolderEntry> list_folder(std::string_view path) const = 0;
    // The kind of what the path names, links not followed; errors give missing.
    virtual FileKind file_kind(std::string_view path) const noexcept = 0;
    // Opens `folder` joined with `relative_path` (components separated by
    // backslashes) for reading. Links at or above `folder` are followed as
    // usual; below it every component must be a real folder and the last a
    // regular file, so nothing is opened through a link. Throws PlatformError.
    virtual std::unique_ptr<InputFile> open_file_beneath(std::string_view folder,
                                                         std::string_view relative_path) const = 0;
    // Removes a file, or a link itself (never what it points at); refuses a
    // folder. A file that is in use or protected is refused.
    virtual RemoveResult remove_file_or_link(std::string_view path) = 0;

    // Registry: one named value's text data, unexpanded. Absent key or value,
    // refused access and non-text data all give nullopt.
    virtual std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view key,
                                                            std::string_view value_name) const = 0;

    // Shell and processes. Both throw PlatformError on failure.
    virtual void open_with_shell(std::string_view address) = 0;
    virtual void start_process(const ProcessRequest& request) = 0;
    // Runs `program`, a bare name looked up on PATH, with `arguments` (each
    // one argument, no shell reads them), detached, and waits a short while
    // for its answer: exit status 0, or still running after the wait, is
    // acceptance; another exit status is a refusal; a program that is not
    // on PATH is not_found. Never throws. Platforms without such programs
    // answer not_found (the default).
    virtual ProgramAnswer open_with_program(std::string_view program, const std::vector<std::string>& arguments);
    // Returns false when the platform has no such notion or refuses.
    virtual bool set_app_user_model_id(std::string_view id) = 0;

    virtual std::uint32_t process_id() const = 0;
    virtual std::string executable_path() const = 0;
    [[noreturn]] virtual void exit_process(int status) = 0;

    // --- Exclusive creation and streamed reading ---------------------------
    // Creates a new, empty file. Returns nullptr when the name is taken by
    // anything (a file, a folder, a link, even a dangling one): a link there
    // is never followed. Throws PlatformError on any other failure.
    virtual std::unique_ptr<OutputFile> create_new_file(std::string_view path) = 0;
    // Opens a regular file for reading piece by piece, without blocking on
    // a FIFO or a device and without following a link at the last
    // component (both are refused). Throws PlatformError.
    virtual std::unique_ptr<InputFile> open_file_stream(std::string_view path) const = 0;
    // --- Short names ---------------------------------------------------------
    // The short (8.3) form of an existing path, as the file system gives it;
    // nothing when the path does not exist, the volume keeps no short names,
    // or the platform has no such notion (the default).
    virtual std::optional<std::string> short_path(std::string_view path) const;
};

// The implementation for the host this binary was built for.
std::unique_ptr<Platform> make_native_platform();

}  // namespace velmora::platform
