// The Linux implementation, in one of two path styles.
// With a drive mapping (the constructor; tests and the demo), Windows path
// text is mapped to the host: a drive path "X:\a\b" goes to
// "<drive root>/X/a/b" (no drive exists while the drive root is empty), any
// other path has its backslashes turned into slashes. "." and ".." are
// resolved as text first, as Windows does; a drive path never leads out of
// its drive folder (a drive-relative "C:a" starts at the drive's root, and
// ".." stops there); network paths, empty paths and paths holding a NUL name
// nothing on this host.
// With host paths (with_host_paths(); the launcher on a Linux desktop),
// paths are the host's own and go to the system unchanged; only an empty
// path or one holding a NUL names nothing.
// The file system is in posix_reading.cpp and posix_writing.cpp, the rest of
// the system in posix_system.cpp.
#pragma once

#include <chrono>

#include "platform/platform.hpp"

namespace velmora::platform {

// The host path, or "" when the path names nothing on this host.
std::string map_windows_path_to_host(std::string_view path, std::string_view drive_root);

class PosixPlatform final : public Platform {
public:
    explicit PosixPlatform(std::string drive_root = {});
    static PosixPlatform with_host_paths();

    core::PathStyle path_style() const override { return style_; }

    // The program that open_with_shell hands addresses to (default
    // "xdg-open"), and how long it, or a program of open_with_program, may
    // take to say no: an opener still running after `wait` has taken the
    // address.
    void set_shell_opener(std::string program, std::chrono::milliseconds wait);

    // --- FileSystem -------------------------------------------------------------
    bool exists(std::string_view path) const noexcept override;
    bool is_directory(std::string_view path) const noexcept override;
    FileKind file_kind(std::string_view path) const noexcept override;
    std::vector<FolderEntry> list_folder(std::string_view path) const override;
    std::uint64_t free_space(std::string_view folder) const override;
    // Any open file description's write lock on the file (fcntl F_OFD_GETLK).
    bool is_locked(std::string_view path) const override;
    std::string read_file(std::string_view path, std::size_t max_bytes) const override;
    std::string read_file_prefix(std::string_view path, std::size_t max_bytes) const override;
    std::unique_ptr<InputFile> open_file_beneath(std::string_view folder,
                                                 std::string_view relative_path) const override;
    std::unique_ptr<OutputFile> create_new_file(std::string_view path) override;
    AppendedFile open_for_append_beneath(std::string_view folder, std::string_view relative_path) override;
    // A drive's folder stands for the drive itself: it is never created.
    void create_folders(std::string_view path) override;
    void create_folder_beneath(std::string_view folder, std::string_view relative_path) override;
    void rename_replacing(std::string_view from, std::string_view to) override;
    Removal remove_file_or_link(std::string_view path) override;
    Removal remove_empty_folder(std::string_view path) override;

    // --- System -------------------------------------------------------------------
    std::optional<std::string> environment(std::string_view name) const override;
    std::string home_folder() const override;
    std::string temp_folder() const override;
    std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view key,
                                                    std::string_view value_name) const override;
    void open_with_shell(std::string_view address) override;
    ProgramAnswer open_with_program(std::string_view program, const std::vector<std::string>& arguments) override;
    void start_process(const ProcessRequest& request) override;
    bool process_is_running(std::uint32_t process_id) const override;
    // An exclusive lock (flock) on "<name>-<display>.lock" in the user's
    // runtime folder, and a Unix socket beside it that the holder listens
    // on. The folder is $XDG_RUNTIME_DIR when that is the user's own private
    // folder, else "<TMPDIR or /tmp>/velmora-<uid>", created private and
    // checked. One claim per X display ($DISPLAY): a window is raised on
    // its own display only.
    std::unique_ptr<InstanceClaim> claim_instance(std::string_view name) override;
    bool ask_instance_to_show(std::string_view name, std::chrono::milliseconds limit) override;
    std::optional<int> display_dpi() const override;
    // PRETTY_NAME of /etc/os-release, and the kernel's name and release.
    std::string os_version() const override;
    // localtime_r's tm_gmtoff (the TZ variable and /etc/localtime).
    std::chrono::minutes utc_offset(std::chrono::system_clock::time_point time) const override;
    bool set_app_user_model_id(std::string_view id) override;
    std::uint32_t process_id() const override;
    std::string executable_path() const override;
    [[noreturn]] void exit_process(int status) override;

private:
    std::string host(std::string_view path) const;
    std::string drive_root_;
    core::PathStyle style_ = core::PathStyle::windows;
    std::string shell_opener_ = "xdg-open";
    std::chrono::milliseconds shell_wait_{5000};
};

}  // namespace velmora::platform
