// The Windows implementation: paths pass through unchanged, as UTF-16 at
// the API boundary; error descriptions are the system's own messages in the
// form "[WinError N] message: 'path'". Every reparse point (symbolic link,
// junction, cloud placeholder) counts as a link. The file system is in
// windows_reading.cpp and windows_writing.cpp, the rest of the system in
// windows_system.cpp.
#pragma once

#include "platform/platform.hpp"

namespace velmora::platform {

class WindowsPlatform final : public Platform {
public:
    // --- FileSystem -------------------------------------------------------------
    bool exists(std::string_view path) const noexcept override;
    bool is_directory(std::string_view path) const noexcept override;
    FileKind file_kind(std::string_view path) const noexcept override;
    std::vector<FolderEntry> list_folder(std::string_view path) const override;
    std::uint64_t free_space(std::string_view folder) const override;
    // LockFileEx on the lock's byte, by a handle of our own that asks for it.
    bool is_locked(std::string_view path) const override;
    std::string read_file(std::string_view path, std::size_t max_bytes) const override;
    std::string read_file_prefix(std::string_view path, std::size_t max_bytes) const override;
    std::unique_ptr<InputFile> open_file_beneath(std::string_view folder,
                                                 std::string_view relative_path) const override;
    std::unique_ptr<OutputFile> create_new_file(std::string_view path) override;
    AppendedFile open_for_append_beneath(std::string_view folder, std::string_view relative_path) override;
    void create_folders(std::string_view path) override;
    void create_folder_beneath(std::string_view folder, std::string_view relative_path) override;
    void rename_replacing(std::string_view from, std::string_view to) override;
    Removal remove_file_or_link(std::string_view path) override;
    Removal remove_empty_folder(std::string_view path) override;

    // --- System -------------------------------------------------------------------
    std::optional<std::string> environment(std::string_view name) const override;
    // USERPROFILE, else the shell's profile folder, else HOMEDRIVE and
    // HOMEPATH, else the temporary folder.
    std::string home_folder() const override;
    std::string temp_folder() const override;
    // GetShortPathNameW.
    std::optional<std::string> short_path(std::string_view path) const override;
    // REG_SZ and REG_EXPAND_SZ data, the latter unexpanded, up to the first
    // NUL; every other type counts as absent.
    std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view key,
                                                    std::string_view value_name) const override;
    void open_with_shell(std::string_view address) override;
    void start_process(const ProcessRequest& request) override;
    bool process_is_running(std::uint32_t process_id) const override;
    // A named mutex owned by the claiming thread, and a named event that
    // another start sets, both in the session's own namespace ("Local\\").
    std::unique_ptr<InstanceClaim> claim_instance(std::string_view name) override;
    bool ask_instance_to_show(std::string_view name, std::chrono::milliseconds limit) override;
    std::optional<int> display_dpi() const override;
    // The known folder FOLDERID_Downloads.
    std::optional<std::string> downloads_folder() const override;
    // RtlGetVersion's version, and Wine's when it runs under Wine.
    std::string os_version() const override;
    std::chrono::minutes utc_offset(std::chrono::system_clock::time_point time) const override;
    // WinHTTP: the user's settings (WinHttpGetIEProxyConfigForCurrentUser),
    // a configuration script or automatic detection through
    // WinHttpGetProxyForUrl, else the fixed proxy and its bypass list.
    ProxyChoice proxy_for_url(std::string_view url) const override;
    bool set_app_user_model_id(std::string_view id) override;
    std::uint32_t process_id() const override;
    std::string executable_path() const override;
    [[noreturn]] void exit_process(int status) override;
};

}  // namespace velmora::platform
