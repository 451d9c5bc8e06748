// The Windows implementation: paths pass through unchanged, as UTF-16 at
// the API boundary; error descriptions are the system's own messages in the
// form "[WinError N] message: 'path'".
#pragma once

#include "platform/platform.hpp"

namespace velmora::platform {

class WindowsPlatform final : public Platform {
public:
    std::optional<std::string> environment(std::string_view name) const override;
    // USERPROFILE, else the shell's profile folder, else HOMEDRIVE and
    // HOMEPATH, else the temporary folder.
    std::string home_folder() const override;
    std::string temp_folder() const override;

    bool exists(std::string_view path) const noexcept override;
    bool is_directory(std::string_view path) const noexcept override;
    std::string read_file(std::string_view path, std::size_t max_bytes) const override;
    std::string read_file_prefix(std::string_view path, std::size_t max_bytes) const override;
    std::unique_ptr<OutputFile> create_file(std::string_view path) override;
    void replace_file_atomically(std::string_view path, std::string_view bytes) override;
    bool remove_file(std::string_view path) noexcept override;
    FolderResult create_folders(std::string_view path) override;

    // Folder listings, file kinds, streamed reads and link-safe removal. Every
    // reparse point (symbolic link, junction, cloud placeholder) counts as a link.
    std::vector<FolderEntry> list_folder(std::string_view path) const override;
    FileKind file_kind(std::string_view path) const noexcept override;
    std::unique_ptr<InputFile> open_file_beneath(std::string_view folder,
                                                 std::string_view relative_path) const override;
    RemoveResult remove_file_or_link(std::string_view path) override;

    // REG_SZ and REG_EXPAND_SZ data, the latter unexpanded, up to the first
    // NUL; every other type counts as absent.
    std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view key,
                                                    std::string_view value_name) const override;

    void open_with_shell(std::string_view address) override;
    void start_process(const ProcessRequest& request) override;
    bool set_app_user_model_id(std::string_view id) override;

    std::uint32_t process_id() const override;
    std::string executable_path() const override;
    [[noreturn]] void exit_process(int status) override;

    // --- Exclusive creation and streamed reading ---------------------------
    std::unique_ptr<OutputFile> create_new_file(std::string_view path) override;
    std::unique_ptr<InputFile> open_file_stream(std::string_view path) const override;
    // GetShortPathNameW.
    std::optional<std::string> short_path(std::string_view path) const override;
};

}  // namespace velmora::platform
