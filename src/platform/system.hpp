// The operating system apart from files: the environment and well-known
// folders, the registry, processes and the shell, the launcher's own
// process and identity, and the claim that keeps it to one instance per
// user session. Errors follow error.hpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace velmora::platform {

enum class RegistryHive { local_machine, current_user };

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

// How a request to an address reaches it, as the system's network settings
// say (System::proxy_for_url).
struct ProxyChoice {
    enum class Kind {
        environment,  // nothing decided here: the HTTP library's own rules (http_proxy and the like)
        direct,       // no proxy, whatever the environment says
        proxy,        // through `address`
    };
    Kind kind = Kind::environment;
    std::string address;  // "host:port" or "scheme://host:port"; Kind::proxy only
    bool operator==(const ProxyChoice&) const = default;
};

struct ProcessRequest {
    std::string application;             // program to run (full path or bare name)
    std::vector<std::string> arguments;  // without the program itself
    std::string working_folder;          // empty: inherit
    std::uint32_t creation_flags = 0;
    bool inherit_handles = false;
};

// This process's claim to be the one instance of a program in the user's
// session (System::claim_instance). It holds while the object lives, and
// ends with the process however the process ends, so a crashed instance
// never blocks the next start. Its requests may be awaited from any one
// thread.
class InstanceClaim {
public:
    virtual ~InstanceClaim() = default;
    // Waits up to `limit` for another start's request that this instance
    // show itself; true when one came.
    virtual bool wait_for_request(std::chrono::milliseconds limit) = 0;
};

class System {
public:
    virtual ~System() = default;

    // --- Environment and well-known folders ---------------------------------
    virtual std::optional<std::string> environment(std::string_view name) const = 0;
    virtual std::string home_folder() const = 0;
    virtual std::string temp_folder() const = 0;
    // The short (8.3) form of an existing path, as the file system gives it;
    // nothing when the path does not exist, the volume keeps no short names,
    // or the platform has no such notion (the default).
    virtual std::optional<std::string> short_path(std::string_view path) const;

    // The user's Downloads folder as the system names it (Windows: the
    // known folder, wherever the user moved it); nothing where the system
    // has no such notion (the default; a Linux desktop's XDG folders are
    // read above the platform) or it cannot be had.
    virtual std::optional<std::string> downloads_folder() const;
    // The operating system's name and version for a support report
    // ("Windows 10.0.19045", "Debian GNU/Linux 12 (bookworm), Linux
    // 6.1.0-18-amd64"); empty when it cannot be told (the default).
    virtual std::string os_version() const;

    // The offset of the local time from UTC at `time` (daylight saving
    // included): what a file name stamped with the local time adds to UTC.
    // Zero where it cannot be told (the default).
    virtual std::chrono::minutes utc_offset(std::chrono::system_clock::time_point time) const;

    // The proxy for a request to `url`: on Windows the user's proxy
    // settings (a fixed proxy with its bypass list, a configuration script,
    // automatic detection); elsewhere the environment decides (the default).
    // Never throws; safe from any thread.
    virtual ProxyChoice proxy_for_url(std::string_view url) const;

    // --- Registry -------------------------------------------------------------
    // One named value's text data, unexpanded. An absent key or value, a
    // refused access and data that is not text all give nothing.
    virtual std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view key,
                                                            std::string_view value_name) const = 0;

    // --- Processes and the shell ---------------------------------------------
    // Hands an address to the handler registered for it.
    virtual void open_with_shell(std::string_view address) = 0;
    // Starts a process without waiting for it.
    virtual void start_process(const ProcessRequest& request) = 0;
    // Runs `program`, a bare name looked up on PATH, with `arguments` (each
    // one argument, no shell reads them), detached, and waits a short while
    // for its answer: exit status 0, or still running after the wait, is
    // acceptance; another exit status is a refusal; a program that is not
    // on PATH is not_found. Never throws. Platforms without such programs
    // answer not_found (the default).
    virtual ProgramAnswer open_with_program(std::string_view program, const std::vector<std::string>& arguments);
    // Whether a process of this id runs now (a refused look counts as running).
    virtual bool process_is_running(std::uint32_t process_id) const = 0;

    // --- One instance -----------------------------------------------------------
    // Claims `name` (letters, digits, '-' and '.') for this process: the
    // claim, or nothing when a running process holds it. Throws
    // PlatformError when no claim can be made at all (no safe place for it).
    virtual std::unique_ptr<InstanceClaim> claim_instance(std::string_view name) = 0;
    // Asks the process that holds `name` to show itself, waiting up to
    // `limit` for it to take the request: whether it did. Never throws.
    virtual bool ask_instance_to_show(std::string_view name, std::chrono::milliseconds limit) = 0;

    // --- The display -------------------------------------------------------------
    // The resolution, in dots per inch, of the monitor the launcher's window
    // opens on, as the user's display scaling sets it (96 at 100 %, 144 at
    // 150 %); nothing where the window toolkit finds it by itself (X11: Tk
    // follows the X server's resolution) or it cannot be read.
    virtual std::optional<int> display_dpi() const = 0;

    // --- This process ----------------------------------------------------------
    // The identity the taskbar groups the windows under; best effort: whether
    // it was applied (false where the platform has no such notion, or refuses).
    virtual bool set_app_user_model_id(std::string_view id) = 0;
    virtual std::uint32_t process_id() const = 0;
    virtual std::string executable_path() const = 0;
    // Ends the process at once (no destructor runs); the work given to
    // before_exit runs first.
    [[noreturn]] virtual void exit_process(int status) = 0;
    // Work that must be done before exit_process ends the process (the log's
    // last lines), run once, in the order given, on the exiting thread.
    void before_exit(std::function<void()> work);

protected:
    // Each implementation's exit_process calls this first.
    void run_before_exit() noexcept;

private:
    struct ExitWork {
        std::mutex mutex;
        std::vector<std::function<void()>> steps;
    };
    // Shared by copies (a platform returned by value).
    std::shared_ptr<ExitWork> exit_work_ = std::make_shared<ExitWork>();
};

}  // namespace velmora::platform
