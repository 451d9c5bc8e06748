// An in-memory operating system for tests: a case-insensitive tree of files
// and folders under Windows path text, a registry, an environment, and a
// record of everything the code under test asked the shell to open or start.
// A test may give it the POSIX path style: "/home/deck/x" then names the
// tree's entries "\home\deck\x" (its keys keep Windows rules).
// Tests may derive from it to watch an operation (the update download's
// tests watch the files created).
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace velmora::testing {

// Thrown by exit_process so a test can see the exit instead of dying.
struct ProcessExited {
    int status;
};

class MemoryPlatform : public platform::Platform {
public:
    MemoryPlatform();

    // --- set-up -----------------------------------------------------------
    void set_env(std::string name, std::string value) { env_[std::move(name)] = std::move(value); }
    void unset_env(const std::string& name) { env_.erase(name); }
    void add_folder(std::string_view path);                      // with parents
    void add_file(std::string_view path, std::string contents);  // with parent folders
    void remove(std::string_view path);
    void set_registry(platform::RegistryHive hive, std::string key, std::string value_name,
                      std::optional<std::string> text);  // nullopt: present but not text
    void deny_folder_creation(std::string_view path) { denied_.insert(key_of(path)); }
    // read_file of this path fails with a permission error.
    void refuse_reads(std::string_view path) { unreadable_.insert(key_of(path)); }
    // Something that is neither a file nor a folder (a pipe, a device) at
    // this path: it exists, and reading it is refused as on a real system.
    void add_special(std::string_view path);
    void fail_writes(bool fail) { fail_writes_ = fail; }
    // A link at `path` (with parent folders) that points at `target`. It is
    // listed, removed and replaced as a link, and every operation that opens
    // or creates refuses it.
    void add_link(std::string_view path, std::string target);
    bool has_link(std::string_view path) const;
    // A file held open by another program: removing or renaming it (either
    // end) is refused, as in use.
    void set_in_use(std::string_view path, bool in_use);
    // A file whose lock another process holds (is_locked sees it; taking it
    // fails).
    void set_locked_elsewhere(std::string_view path, bool locked);
    // The shell refuses addresses for which this returns an error text.
    std::function<std::optional<std::string>(std::string_view)> shell_refuses;
    // How a program handed an address answers (open_with_program); by
    // default no program is found.
    std::function<platform::ProgramAnswer(std::string_view, const std::vector<std::string>&)> program_answers;
    // What proxy_for_url answers (by default the environment decides).
    std::function<platform::ProxyChoice(std::string_view url)> proxy_answers;
    // start_process fails with this text when it returns one.
    std::function<std::optional<std::string>(const platform::ProcessRequest&)> process_refuses;
    std::string home = "C:\\Users\\Oyuncu";
    std::string temp = "C:\\Users\\Oyuncu\\AppData\\Local\\Temp";
    std::string executable = "C:\\Program Files\\Velmora\\Velmora_Launcher.exe";
    std::uint32_t pid = 4242;
    bool app_id_accepted = true;
    // What display_dpi() reports: a Windows display scaled to 150 % is 144.
    std::optional<int> dpi;
    core::PathStyle style = core::PathStyle::windows;
    std::uint64_t free_bytes = std::uint64_t{100} << 30;  // what free_space() answers for an existing folder
    // Processes other than this one that are running (for the settings
    // save's stale siblings).
    std::set<std::uint32_t> running_processes;
    // claim_instance fails (no safe place for a claim) while this is set.
    bool refuse_instance_claims = false;

    // --- inspection ---------------------------------------------------------
    std::optional<std::string> file(std::string_view path) const;
    bool has_folder(std::string_view path) const;
    std::vector<std::string> opened_addresses;
    std::vector<platform::ProcessRequest> started_processes;
    // Every open_with_program call: the program and its arguments, blank-separated.
    std::vector<std::string> programs_asked;
    std::vector<std::string> app_ids;
    std::string link_target(std::string_view path) const;  // "" when no link
    // Every open_file_beneath call, as "<folder>|<relative path>".
    std::vector<std::string> opened_beneath;
    // Existence tests, folder tests and opened files, all of them asking the
    // file system.
    std::size_t existence_probes = 0;
    std::size_t registry_probes = 0;
    // When log_probes is set, every probe and registry read is recorded in
    // order: "exists <path>", "is_directory <path>", "open <folder>|<relative
    // path>", "registry HKLM|HKCU\<key>\<value>".
    bool log_probes = false;
    std::vector<std::string> probe_log;

    // --- FileSystem -----------------------------------------------------------
    core::PathStyle path_style() const override { return style; }
    bool exists(std::string_view path) const noexcept override;
    bool is_directory(std::string_view path) const noexcept override;
    platform::FileKind file_kind(std::string_view path) const noexcept override;
    std::vector<platform::FolderEntry> list_folder(std::string_view path) const override;
    std::uint64_t free_space(std::string_view folder) const override;
    bool is_locked(std::string_view path) const override;
    std::string read_file(std::string_view path, std::size_t max_bytes) const override;
    std::string read_file_prefix(std::string_view path, std::size_t max_bytes) const override;
    std::unique_ptr<platform::InputFile> open_file_beneath(std::string_view folder,
                                                           std::string_view relative_path) const override;
    std::unique_ptr<platform::OutputFile> create_new_file(std::string_view path) override;
    platform::AppendedFile open_for_append_beneath(std::string_view folder, std::string_view relative_path) override;
    void create_folders(std::string_view path) override;
    void create_folder_beneath(std::string_view folder, std::string_view relative_path) override;
    void rename_replacing(std::string_view from, std::string_view to) override;
    platform::Removal remove_file_or_link(std::string_view path) override;
    platform::Removal remove_empty_folder(std::string_view path) override;

    // --- System -----------------------------------------------------------------
    std::optional<std::string> environment(std::string_view name) const override;
    std::string home_folder() const override { return home; }
    std::string temp_folder() const override { return temp; }
    std::optional<std::string> read_registry_string(platform::RegistryHive hive, std::string_view key,
                                                    std::string_view value_name) const override;
    void open_with_shell(std::string_view address) override;
    void start_process(const platform::ProcessRequest& request) override;
    platform::ProgramAnswer open_with_program(std::string_view program,
                                              const std::vector<std::string>& arguments) override;
    bool process_is_running(std::uint32_t process_id) const override;
    bool set_app_user_model_id(std::string_view id) override;
    std::optional<int> display_dpi() const override { return dpi; }
    platform::ProxyChoice proxy_for_url(std::string_view url) const override {
        return proxy_answers ? proxy_answers(url) : platform::ProxyChoice{};
    }
    std::uint32_t process_id() const override { return pid; }
    std::string executable_path() const override { return executable; }
    [[noreturn]] void exit_process(int status) override;
    // One claim per name on this machine; a request reaches the claim's
    // holder at once, or fails when nobody holds the name.
    std::unique_ptr<platform::InstanceClaim> claim_instance(std::string_view name) override;
    bool ask_instance_to_show(std::string_view name, std::chrono::milliseconds limit) override;
    // short_path() gives the form set here for a path that exists (keyed as
    // key_of), nothing otherwise, as a volume without short names would.
    void set_short_path(std::string_view path, std::string short_form);
    std::optional<std::string> short_path(std::string_view path) const override;

    // Canonical key of a path: normalised as Windows does ("." and ".."
    // resolved, slashes as backslashes, no trailing separator except a drive
    // root's), upper-cased ASCII letters.
    static std::string key_of(std::string_view path);

private:
    // Tests drive it from the interface thread and from download workers at
    // once, as they would a real file system.
    mutable std::recursive_mutex mutex_;
    friend class MemoryOutputFile;
    std::string parent_key(const std::string& key) const;
    // The key of `folder` joined with a relative path that must stay beneath
    // it through real folders (the last component excepted), as the
    // "beneath" operations walk; throws as they do.
    std::string key_beneath(std::string_view folder, std::string_view relative_path, bool last_is_folder) const;
    std::unique_ptr<platform::OutputFile> open_output(const std::string& key);
    std::map<std::string, std::string> env_;
    std::set<std::string> folders_;
    std::map<std::string, std::string> files_;
    std::set<std::string> denied_;
    std::set<std::string> unreadable_;
    std::set<std::string> specials_;
    std::map<std::string, std::optional<std::string>> registry_;
    bool fail_writes_ = false;
    // Links (key -> target path), files in use, files locked (by an open
    // file here or by another process), and each entry's name as first
    // spelt (the keys are upper-cased), for folder listings.
    std::map<std::string, std::string> links_;
    std::set<std::string> in_use_;
    std::set<std::string> locks_;  // held by open files here
    std::set<std::string> locked_elsewhere_;
    std::map<std::string, std::string> names_;
    void remember_names(std::string_view path);
    platform::FileKind kind_of_key(const std::string& key) const;
    std::map<std::string, std::string> short_paths_;

public:
    // A name's claim: whether it is held, and the requests not yet taken.
    struct InstanceSlot {
        std::mutex mutex;
        std::condition_variable requested;
        bool held = false;
        int requests = 0;
    };

private:
    std::map<std::string, std::shared_ptr<InstanceSlot>> instances_;
};

}  // namespace velmora::testing
