// The one interface through which the launcher asks the operating system for
// anything. Paths are Windows path text (backslashes, drive letters) on every
// host: the Windows implementation passes them through, the posix one maps
// them to host paths, the in-memory one (tests) keeps a tree of its own.
// All text is UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

struct ProcessRequest {
    std::string application;             // program to run (full path or bare name)
    std::vector<std::string> arguments;  // without the program itself
    std::string working_folder;          // empty: inherit
    std::uint32_t creation_flags = 0;
    bool inherit_handles = false;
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

    // Environment and well-known folders.
    virtual std::optional<std::string> environment(std::string_view name) const = 0;
    virtual std::string home_folder() const = 0;
    virtual std::string temp_folder() const = 0;

    // File system. exists() never fails: an error counts as absence.
    virtual bool exists(std::string_view path) const noexcept = 0;
    virtual bool is_directory(std::string_view path) const noexcept = 0;
    virtual std::string read_file(std::string_view path) const = 0;  // throws PlatformError
    // Reads at most max_bytes from the start of the file; throws PlatformError.
    virtual std::string read_file_prefix(std::string_view path, std::size_t max_bytes) const = 0;
    // Creates or truncates; throws PlatformError.
    virtual std::unique_ptr<OutputFile> create_file(std::string_view path) = 0;
    // Writes bytes to a sibling file, then replaces `path` with it in one
    // step; on failure the old file is untouched. Throws PlatformError.
    virtual void replace_file_atomically(std::string_view path, std::string_view bytes) = 0;
    virtual bool remove_file(std::string_view path) noexcept = 0;
    // Creates the folder and its missing parents; an existing folder is fine.
    virtual FolderResult create_folders(std::string_view path) = 0;

    // Registry: one named value's text data, unexpanded. Absent key or value,
    // refused access and non-text data all give nullopt.
    virtual std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view key,
                                                            std::string_view value_name) const = 0;

    // Shell and processes. Both throw PlatformError on failure.
    virtual void open_with_shell(std::string_view address) = 0;
    virtual void start_process(const ProcessRequest& request) = 0;
    // Returns false when the platform has no such notion or refuses.
    virtual bool set_app_user_model_id(std::string_view id) = 0;

    virtual std::uint32_t process_id() const = 0;
    virtual std::string executable_path() const = 0;
    [[noreturn]] virtual void exit_process(int status) = 0;

    // --- Short names ---------------------------------------------------------
    // The short (8.3) form of an existing path, as the file system gives it;
    // nothing when the path does not exist, the volume keeps no short names,
    // or the platform has no such notion (the default).
    virtual std::optional<std::string> short_path(std::string_view path) const;
};

// The implementation for the host this binary was built for.
std::unique_ptr<Platform> make_native_platform();

}  // namespace velmora::platform
