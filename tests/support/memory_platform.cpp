/*
 * Answers platform calls from maps and sets in memory, with Windows path rules and error texts,
 * and records what it was asked so that tests can check it. Paths go through key_of, so lookups
 * ignore case, while names_ keeps the spelling to show. Public methods take a recursive mutex
 * because several call one another while holding it; helpers such as kind_of_key and key_beneath
 * rely on the caller's lock. Output files refer back to the platform by key, so it must outlive
 * them. Instance claims use a separate mutex per slot, so waiting for a request does not block the
 * platform.
 */
#include "memory_platform.hpp"

#include <algorithm>
#include <utility>

#include "core/ascii_case.hpp"
#include "core/atomic_sibling.hpp"
#include "core/relative_path.hpp"
#include "core/windows_path.hpp"

namespace velmora::testing {
using platform::PlatformError;
using Reason = platform::PlatformError::Reason;

namespace {
using core::ascii_upper;
// The doubled backslash marks where the key ends and the value name begins: key "Software\App"
// with value "Path" under local_machine becomes "HKLM\SOFTWARE\APP\\PATH". With a single one, key
// "A\B" with value "C" would collide with key "A" and value "B\C".
std::string registry_key(platform::RegistryHive hive, std::string_view key, std::string_view value) {
    return std::string(hive == platform::RegistryHive::local_machine ? "HKLM" : "HKCU") + "\\" + ascii_upper(key) +
           "\\\\" + ascii_upper(value);
}
bool is_root_key(const std::string& key) { return key.size() == 3 && key[1] == ':' && key[2] == '\\'; }
}  // namespace

// An open file holds its key rather than a pointer into files_, and looks the entry up again on
// each write. A file removed or renamed while open therefore makes the next write throw instead of
// touching freed memory.
class MemoryOutputFile final : public platform::OutputFile {
public:
    MemoryOutputFile(MemoryPlatform& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    // Gives the lock back even when the file is dropped without close().
    ~MemoryOutputFile() override { release(); }
    void write(std::string_view bytes) override {
        std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
        if (closed_) throw PlatformError("write to a closed file");
        // Checked before the lookup, so a simulated full disk leaves the contents as they were.
        if (owner_.fail_writes_) throw PlatformError("[Errno 28] No space left on device");
        auto it = owner_.files_.find(key_);
        if (it == owner_.files_.end()) throw PlatformError("file vanished while open");
        it->second.append(bytes);
    }
    void flush_to_disk() override {
        // Writes land in files_ at once, so there is nothing to flush; just the closed state
        // matters.
        if (closed_) throw PlatformError("write to a closed file");
    }
    void lock_exclusively() override {
        std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
        if (closed_) throw PlatformError("write to a closed file");
        // Locking again through the same open file does nothing; through a second open file on the
        // same path it fails below.
        if (locked_) return;
        if (owner_.locks_.count(key_) || owner_.locked_elsewhere_.count(key_))
            throw PlatformError("[WinError 33] The process cannot access the file because another process has "
                                "locked a portion of the file",
                                Reason::locked);
        owner_.locks_.insert(key_);
        locked_ = true;
    }
    void close() override {
        closed_ = true;
        release();
    }

private:
    void release() {
        std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
        // Erased just when this object took the lock, otherwise closing a second file on the same
        // path would free the first one's lock. It also makes a repeated close() harmless.
        if (locked_) owner_.locks_.erase(key_);
        locked_ = false;
    }
    MemoryPlatform& owner_;
    std::string key_;
    bool closed_ = false;
    bool locked_ = false;
};

MemoryPlatform::MemoryPlatform() = default;

std::string MemoryPlatform::key_of(std::string_view path) {
    // Windows resolves "." and ".." as text before it looks at the disk.
    std::string key = ascii_upper(core::normalize_path(path));
    // A bare drive and its root must share one key: "c:" and "C:\" both become "C:\".
    if (key.size() == 2 && key[1] == ':') key += '\\';
    return key;
}

// Goes one step up: "C:\A\B" gives "C:\A", and "C:\A" gives "C:\" with its backslash put back. A
// drive root or a name without a backslash gives an empty string, which ends the loops that climb
// to the root.
std::string MemoryPlatform::parent_key(const std::string& key) const {
    if (is_root_key(key)) return {};
    auto slash = key.rfind('\\');
    if (slash == std::string::npos) return {};
    std::string parent = key.substr(0, slash);
    if (parent.size() == 2 && parent[1] == ':') parent += '\\';
    return parent;
}

void MemoryPlatform::add_folder(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    remember_names(path);
    // Inserts the ancestors too: "C:\A\B" also adds "C:\A" and "C:\". The code that creates files
    // checks for the parent folder and counts on this.
    for (std::string key = key_of(path); !key.empty(); key = parent_key(key)) folders_.insert(key);
}

void MemoryPlatform::add_file(std::string_view path, std::string contents) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    remember_names(path);  // before the parents, whose keys are upper-cased
    if (auto parent = parent_key(key); !parent.empty()) add_folder(parent);
    // Replaces the contents if the file is already there.
    files_[key] = std::move(contents);
}

void MemoryPlatform::add_special(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    if (auto parent = parent_key(key); !parent.empty()) add_folder(parent);
    // The key must not stay in files_ as well, or the path would count as a plain file too.
    files_.erase(key);
    specials_.insert(std::move(key));
}

// Drops just this key, without the checks of remove_empty_folder and remove_file_or_link. Entries
// beneath a removed folder stay in their maps.
void MemoryPlatform::remove(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    files_.erase(key);
    folders_.erase(key);
    specials_.erase(key);
}

void MemoryPlatform::set_registry(platform::RegistryHive hive, std::string key, std::string value_name,
                                  std::optional<std::string> text) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A nullopt text is stored as an entry of its own, but read_registry_string then gives the
    // same answer as for a value that was never set.
    registry_[registry_key(hive, key, value_name)] = std::move(text);
}

std::optional<std::string> MemoryPlatform::file(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = files_.find(key_of(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

bool MemoryPlatform::has_folder(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return folders_.count(key_of(path)) > 0;
}

std::optional<std::string> MemoryPlatform::environment(std::string_view name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = env_.find(std::string(name));
    if (it == env_.end()) return std::nullopt;
    return it->second;
}

bool MemoryPlatform::exists(std::string_view path) const noexcept {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto* self = const_cast<MemoryPlatform*>(this);
    // The query is const to its callers, yet tests count and log probes, hence the cast. The count
    // goes up whether or not the path is found.
    self->existence_probes++;
    if (log_probes) self->probe_log.push_back("exists " + std::string(path));
    std::string key = key_of(path);
    // A link counts as existing by itself; its target is not looked at.
    return folders_.count(key) > 0 || files_.count(key) > 0 || links_.count(key) > 0 || specials_.count(key) > 0;
}

bool MemoryPlatform::is_directory(std::string_view path) const noexcept {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto* self = const_cast<MemoryPlatform*>(this);
    self->existence_probes++;
    if (log_probes) self->probe_log.push_back("is_directory " + std::string(path));
    // A link is not followed, so one that points to a folder still gives false. The call adds to
    // the same counter as exists.
    return folders_.count(key_of(path)) > 0;
}

std::string MemoryPlatform::read_file(std::string_view path, std::size_t max_bytes) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The largest size_t asks for the whole file, so that its true size can be compared with the
    // limit. A file of exactly max_bytes still passes; one byte more throws instead of being cut
    // short.
    std::string all = read_file_prefix(path, static_cast<std::size_t>(-1));
    if (all.size() > max_bytes) throw PlatformError("[Errno 27] File too large: '" + std::string(path) + "'");
    return all;
}

std::string MemoryPlatform::read_file_prefix(std::string_view path, std::size_t max_bytes) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string key = key_of(path);
    // Comes first, so a path marked unreadable reports a denial even when there is no file behind
    // it.
    if (unreadable_.count(key)) throw PlatformError("[Errno 13] Permission denied: '" + std::string(path) + "'");
    if (specials_.count(key)) throw PlatformError("Not a regular file: '" + std::string(path) + "'");
    auto it = files_.find(key);
    if (it == files_.end()) {
        // Opening a folder as a file is a denial, not a missing file, so callers can tell the two
        // apart by the text.
        if (folders_.count(key)) throw PlatformError("[Errno 13] Permission denied: '" + std::string(path) + "'");
        throw PlatformError("[Errno 2] No such file or directory: '" + std::string(path) + "'");
    }
    // substr stops at the end of the contents, so a file shorter than the limit comes back whole.
    return it->second.substr(0, max_bytes);
}

namespace {

// Reads from its own copy of the contents, so later writes, renames or removals in the platform do
// not show through, and reading needs no lock.
class MemoryInputFile final : public platform::InputFile {
public:
    explicit MemoryInputFile(std::string contents) : contents_(std::move(contents)) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
        // Never runs past the end: ten bytes read with a capacity of four come as 4, 4, 2 and then
        // 0, which means the end.
        const std::size_t n = std::min(capacity, contents_.size() - position_);
        std::copy_n(contents_.data() + position_, n, buffer);
        position_ += n;
        return n;
    }
    std::uint64_t size() const override { return contents_.size(); }

private:
    std::string contents_;  // as it was when opened
    std::size_t position_ = 0;
};

}  // namespace

// Does not create the entry. The callers make sure that the key is in files_, since the first
// write would otherwise throw.
std::unique_ptr<platform::OutputFile> MemoryPlatform::open_output(const std::string& key) {
    return std::make_unique<MemoryOutputFile>(*this, key);
}

std::unique_ptr<platform::OutputFile> MemoryPlatform::create_new_file(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string key = key_of(path);
    // An entry of another kind at the path blocks the creation as well, a link included, whatever
    // it points to.
    if (files_.count(key) || folders_.count(key) || links_.count(key) || specials_.count(key))
        throw PlatformError("[Errno 17] File exists: '" + std::string(path) + "'", Reason::already_exists);
    const std::string parent = parent_key(key);
    if (!parent.empty() && !folders_.count(parent))
        throw PlatformError("[Errno 2] No such file or directory: '" + std::string(path) + "'");
    remember_names(path);
    // operator[] makes the empty entry that the returned file's writes will look up.
    files_[key].clear();
    return open_output(key);
}

platform::AppendedFile MemoryPlatform::open_for_append_beneath(std::string_view folder,
                                                               std::string_view relative_path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // With false the last component may be anything but a link, so the lookup below decides
    // between a folder, a special entry and a missing file.
    const std::string key = key_beneath(folder, relative_path, false);
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    auto it = files_.find(key);
    if (it == files_.end()) {
        if (folders_.count(key) || specials_.count(key))
            throw PlatformError("[WinError 5] Access is denied: '" + shown + "'", Reason::access_denied);
        throw PlatformError("[WinError 2] The system cannot find the file specified: '" + shown + "'");
    }
    // The size is taken at opening and tells the caller where its appended bytes will begin.
    return {open_output(key), it->second.size()};
}

// The checks that throw all come before the first change, so a refused rename leaves both paths as
// they were. A link as the source is refused, while a link at the target is replaced and not
// followed.
void MemoryPlatform::rename_replacing(std::string_view from, std::string_view to) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string source = key_of(from);
    const std::string target = key_of(to);
    if (links_.count(source) || folders_.count(source) || specials_.count(source))
        throw PlatformError("[WinError 5] Access is denied: '" + std::string(from) + "'", Reason::access_denied);
    if (!files_.count(source))
        throw PlatformError("[WinError 2] The system cannot find the file specified: '" + std::string(from) + "'");
    // Either end being in use is enough to refuse, and the message names the one that is.
    for (const auto& [key, shown] : {std::pair{source, from}, std::pair{target, to}})
        if (in_use_.count(key))
            throw PlatformError("[WinError 32] The process cannot access the file because it is being used by "
                                "another process: '" + std::string(shown) + "'", Reason::in_use);
    if (folders_.count(target))
        throw PlatformError("[WinError 5] Access is denied: '" + std::string(to) + "'", Reason::access_denied);
    const std::string parent = parent_key(target);
    if (!parent.empty() && !folders_.count(parent))
        throw PlatformError("[WinError 3] The system cannot find the path specified: '" + std::string(to) + "'");
    // The contents are taken out before the source is erased and stored afterwards. That order
    // keeps the file when both paths have the same key, as in a rename from "a.txt" to "A.txt".
    std::string contents = std::move(files_[source]);
    files_.erase(source);
    links_.erase(target);
    remember_names(to);
    files_[target] = std::move(contents);
}

bool MemoryPlatform::has_link(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return links_.count(key_of(path)) > 0;
}

void MemoryPlatform::create_folders(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    std::vector<std::string> chain;
    // Collected from the path up to the root, then reversed so that parents come before children:
    // "C:\A\B" is handled as "C:\", "C:\A", "C:\A\B".
    for (std::string k = key; !k.empty(); k = parent_key(k)) chain.push_back(k);
    std::reverse(chain.begin(), chain.end());
    for (const auto& k : chain) {
        // Tested before denied_, so a folder that already exists is passed over even if creating
        // it would be refused.
        if (folders_.count(k)) continue;
        if (files_.count(k) || links_.count(k) || specials_.count(k))
            throw PlatformError("[WinError 183] Cannot create a file when that file already exists: '" +
                                std::string(path) + "'");
        // A root gets here only when its drive was never added; drives cannot be created. Folders
        // made earlier in the loop stay when a later one fails.
        if (denied_.count(k) || (is_root_key(k)))
            throw PlatformError("[WinError 5] Access is denied: '" + std::string(path) + "'", Reason::access_denied);
        folders_.insert(k);
    }
}

void MemoryPlatform::create_folder_beneath(std::string_view folder, std::string_view relative_path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    // With "." key_beneath just checks that the base folder exists and returns its key; unlike
    // create_folders, this method does not create the base.
    std::string key = key_beneath(folder, ".", true);
    if (!core::is_safe_relative_path(relative_path))
        throw PlatformError("[WinError 123] The filename is invalid: '" + shown + "'");
    remember_names(shown);
    for (const std::string& component : core::relative_components(relative_path)) {
        key = key_of(key + "\\" + component);
        // A link on the way is refused even if it points to a folder, so nothing is created
        // outside the base folder. Components made before the failure remain.
        if (links_.count(key))
            throw PlatformError("[WinError 1920] The file cannot be accessed by the system: '" + shown + "'");
        if (folders_.count(key)) continue;
        if (files_.count(key) || specials_.count(key))
            throw PlatformError("[WinError 267] The directory name is invalid: '" + shown + "'");
        if (denied_.count(key))
            throw PlatformError("[WinError 5] Access is denied: '" + shown + "'", Reason::access_denied);
        folders_.insert(key);
    }
}

platform::Removal MemoryPlatform::remove_empty_folder(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string key = key_of(path);
    switch (kind_of_key(key)) {
        case platform::FileKind::missing: return platform::Removal::missing;
        case platform::FileKind::folder: break;
        // Links end up here along with files: a link is not a folder, whatever its target.
        default: throw PlatformError("[WinError 267] The directory name is invalid: '" + std::string(path) + "'");
    }
    // Compares direct parents, so "C:\A\B" keeps "C:\A" from being removed. A root has an empty
    // parent key and does not count as its own child.
    auto child_of_key = [&](const std::string& other) { return parent_key(other) == key; };
    const bool empty = std::none_of(folders_.begin(), folders_.end(), child_of_key) &&
                       std::none_of(files_.begin(), files_.end(), [&](const auto& f) { return child_of_key(f.first); }) &&
                       std::none_of(links_.begin(), links_.end(), [&](const auto& l) { return child_of_key(l.first); });
    if (!empty) throw PlatformError("[WinError 145] The directory is not empty: '" + std::string(path) + "'");
    folders_.erase(key);
    return platform::Removal::removed;
}

std::uint64_t MemoryPlatform::free_space(std::string_view folder) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!folders_.count(key_of(folder)))
        throw PlatformError("[WinError 3] The system cannot find the path specified: '" + std::string(folder) + "'");
    // One figure serves any folder that exists; drives are not told apart.
    return free_bytes;
}

bool MemoryPlatform::is_locked(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string key = key_of(path);
    if (!files_.count(key)) return false;  // nothing, a folder, or a link (never followed)
    // Either an output file of this platform holds the lock, or set_locked_elsewhere has marked
    // the path as locked by another process.
    return locks_.count(key) > 0 || locked_elsewhere_.count(key) > 0;
}

std::optional<std::string> MemoryPlatform::read_registry_string(platform::RegistryHive hive, std::string_view key,
                                                                 std::string_view value_name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto* self = const_cast<MemoryPlatform*>(this);
    self->registry_probes++;
    // Logged with the caller's spelling and before the lookup, so questions about absent values
    // appear too.
    if (log_probes)
        self->probe_log.push_back(std::string("registry ") +
                                  (hive == platform::RegistryHive::local_machine ? "HKLM\\" : "HKCU\\") +
                                  std::string(key) + "\\" + std::string(value_name));
    auto it = registry_.find(registry_key(hive, key, value_name));
    if (it == registry_.end()) return std::nullopt;
    return it->second;
}

void MemoryPlatform::open_with_shell(std::string_view address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The test's callback is optional and returns an error text to refuse. A refused address
    // throws and is not recorded. It runs with the mutex held, so it may call the platform on this
    // thread, but must not wait for another thread that needs it.
    if (shell_refuses)
        if (auto error = shell_refuses(address)) throw PlatformError(*error);
    opened_addresses.emplace_back(address);
}

platform::ProgramAnswer MemoryPlatform::open_with_program(std::string_view program,
                                                         const std::vector<std::string>& arguments) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string asked(program);
    for (const std::string& argument : arguments) asked += " " + argument;
    // Recorded before the answer is known, so programs that are not found are listed too, as
    // "program arg1 arg2". Without a callback the answer is not_found.
    programs_asked.push_back(asked);
    if (program_answers) return program_answers(program, arguments);
    return {platform::ProgramAnswer::Kind::not_found, std::string(program) + ": not found on PATH"};
}

void MemoryPlatform::start_process(const platform::ProcessRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Works like shell_refuses: a refused request throws and does not reach started_processes.
    if (process_refuses)
        if (auto error = process_refuses(request)) throw PlatformError(*error);
    started_processes.push_back(request);
}

bool MemoryPlatform::process_is_running(std::uint32_t process_id) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return running_processes.count(process_id) > 0;
}

bool MemoryPlatform::set_app_user_model_id(std::string_view id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The id is kept even when app_id_accepted makes the call report failure.
    app_ids.emplace_back(id);
    return app_id_accepted;
}

// Never returns. It throws ProcessExited with the status where a real platform would end the
// process, after the work due before an exit has run, so a test can catch it and look at the
// result.
void MemoryPlatform::exit_process(int status) {
    run_before_exit();
    throw ProcessExited{status};
}

namespace {

// Holds an instance name for as long as the object lives. The slot is shared with the platform, so
// claim and askers meet on the same mutex and counter.
class MemoryInstanceClaim final : public platform::InstanceClaim {
public:
    explicit MemoryInstanceClaim(std::shared_ptr<MemoryPlatform::InstanceSlot> slot) : slot_(std::move(slot)) {}
    ~MemoryInstanceClaim() override {
        std::lock_guard<std::mutex> lock(slot_->mutex);
        slot_->held = false;
        // Requests meant for this holder are dropped, so the next one to claim the name does not
        // wake for them.
        slot_->requests = 0;
    }
    bool wait_for_request(std::chrono::milliseconds limit) override {
        std::unique_lock<std::mutex> lock(slot_->mutex);
        // Returns at once if a request is already waiting. The predicate guards against wake-ups
        // without a request, and the slot's mutex is free during the wait so that askers can get
        // in.
        if (!slot_->requested.wait_for(lock, limit, [&] { return slot_->requests > 0; })) return false;
        // Takes one request per call, so three asks let three calls return true.
        --slot_->requests;
        return true;
    }

private:
    std::shared_ptr<MemoryPlatform::InstanceSlot> slot_;
};

}  // namespace

std::unique_ptr<platform::InstanceClaim> MemoryPlatform::claim_instance(std::string_view name) {
    std::shared_ptr<InstanceSlot> slot;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (refuse_instance_claims) throw platform::PlatformError("no place for an instance claim");
        // The first claim of a name makes its slot. The slot stays after the claim ends, with held
        // set back to false, and is used again. Names are compared exactly, unlike paths.
        std::shared_ptr<InstanceSlot>& entry = instances_[std::string(name)];
        if (!entry) entry = std::make_shared<InstanceSlot>();
        slot = entry;
    }
    // Taken after the platform's mutex is released; the two are not held together here or in
    // ask_instance_to_show.
    std::lock_guard<std::mutex> lock(slot->mutex);
    // A null pointer means that another claim holds the name; a platform that cannot make claims
    // throws instead.
    if (slot->held) return nullptr;
    slot->held = true;
    return std::make_unique<MemoryInstanceClaim>(slot);
}

// Returns true once the request is counted for a current holder. It does not wait for the holder
// to act, so the time limit has no effect.
bool MemoryPlatform::ask_instance_to_show(std::string_view name, std::chrono::milliseconds) {
    std::shared_ptr<InstanceSlot> slot;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        auto found = instances_.find(std::string(name));
        if (found == instances_.end()) return false;
        slot = found->second;
    }
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        if (!slot->held) return false;
        // Counted rather than just signalled, so a request made while the holder is not waiting is
        // found by its next wait_for_request.
        ++slot->requests;
    }
    // Sent after the lock is released, so the woken thread does not at once block on it.
    slot->requested.notify_all();
    return true;
}

// Stores the spelling of each component under the key of the path up to it. "C:\Data\Log" is cut
// at 2, 7 and 11, giving "C:" for "C:\", "Data" for "C:\DATA" and "Log" for "C:\DATA\LOG". The
// loop runs up to and including size() so that the last component, which no backslash follows, is
// taken too.
void MemoryPlatform::remember_names(std::string_view path) {
    const std::string normal = core::normalize_path(path);
    for (std::size_t end = 0; end <= normal.size(); ++end) {
        if (end < normal.size() && normal[end] != '\\') continue;
        const std::string prefix = normal.substr(0, end);
        const std::size_t slash = prefix.rfind('\\');
        const std::string name = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
        if (!name.empty()) names_.emplace(key_of(prefix), name);  // the first spelling stays
    }
}

// The target is stored as text and need not exist; path lookups here do not follow it.
void MemoryPlatform::add_link(std::string_view path, std::string target) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    remember_names(path);
    if (auto parent = parent_key(key); !parent.empty()) add_folder(parent);
    links_[key] = std::move(target);
}

// While the mark is set, rename_replacing and remove_file_or_link refuse the path with
// Reason::in_use. The path need not exist yet.
void MemoryPlatform::set_in_use(std::string_view path, bool in_use) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (in_use)
        in_use_.insert(key_of(path));
    else
        in_use_.erase(key_of(path));
}

// Plays another process holding a lock: lock_exclusively then throws and is_locked reports true
// for a file at that path.
void MemoryPlatform::set_locked_elsewhere(std::string_view path, bool locked) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (locked)
        locked_elsewhere_.insert(key_of(path));
    else
        locked_elsewhere_.erase(key_of(path));
}

std::string MemoryPlatform::link_target(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = links_.find(key_of(path));
    // An empty string also stands for a path that is not a link.
    return it == links_.end() ? std::string() : it->second;
}

// The order decides when a key is in more than one map, since the add methods do not clear the
// others: a link wins over a folder, and a folder over a file.
platform::FileKind MemoryPlatform::kind_of_key(const std::string& key) const {
    if (links_.count(key)) return platform::FileKind::link;
    if (folders_.count(key)) return platform::FileKind::folder;
    if (files_.count(key)) return platform::FileKind::file;
    return platform::FileKind::missing;
}

std::vector<platform::FolderEntry> MemoryPlatform::list_folder(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string key = key_of(path);
    if (!folders_.count(key)) {
        if (files_.count(key) || links_.count(key))
            throw PlatformError("[WinError 267] The directory name is invalid: '" + std::string(path) + "'");
        throw PlatformError("[WinError 3] The system cannot find the path specified: '" + std::string(path) + "'");
    }
    // A set gives a fixed order, sorted by upper-cased key, and lists a key found in two maps
    // once.
    std::set<std::string> children;
    auto collect = [&](const std::string& child) {
        if (parent_key(child) == key) children.insert(child);
    };
    for (const auto& folder : folders_) collect(folder);
    for (const auto& [file, contents] : files_) collect(file);
    for (const auto& [link, target] : links_) collect(link);
    std::vector<platform::FolderEntry> entries;
    for (const auto& child : children) {
        auto name = names_.find(child);
        // A child whose spelling was never remembered, such as one made by create_folders, is
        // shown with the last part of its upper-cased key.
        entries.push_back({name != names_.end() ? name->second : child.substr(child.rfind('\\') + 1),
                           kind_of_key(child)});
    }
    return entries;
}

platform::FileKind MemoryPlatform::file_kind(std::string_view path) const noexcept {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return kind_of_key(key_of(path));
}

// Finds the key of a path below a folder without passing through links. Every component but the
// last must be an existing folder; the last must be one too if last_is_folder is set. With
// components "logs" and "a.txt" and false, "C:\DATA\LOGS" has to exist, while "C:\DATA\LOGS\A.TXT"
// may be missing and is left to the caller.
std::string MemoryPlatform::key_beneath(std::string_view folder, std::string_view relative_path,
                                        bool last_is_folder) const {
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    std::string key = key_of(folder);
    if (!folders_.count(key))
        throw PlatformError("[WinError 3] The system cannot find the path specified: '" + shown + "'");
    // Stands for the folder itself and is answered before the check on relative paths.
    if (relative_path == ".") return key;
    if (!core::is_safe_relative_path(relative_path))
        throw PlatformError("[WinError 123] The filename is invalid: '" + shown + "'");
    const std::vector<std::string> components = core::relative_components(relative_path);
    for (std::size_t i = 0; i < components.size(); ++i) {
        key = key_of(key + "\\" + components[i]);
        // Checked before the folder test and for the last component too, so a link gets its own
        // error rather than passing as a missing path.
        if (links_.count(key))
            throw PlatformError("[WinError 1920] The file cannot be accessed by the system: '" + shown + "'");
        const bool last = i + 1 == components.size();
        if ((!last || last_is_folder) && !folders_.count(key))
            throw PlatformError("[WinError 3] The system cannot find the path specified: '" + shown + "'");
    }
    return key;
}

std::unique_ptr<platform::InputFile> MemoryPlatform::open_file_beneath(std::string_view folder,
                                                                       std::string_view relative_path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto* self = const_cast<MemoryPlatform*>(this);
    // Noted before the checks, so attempts that fail are recorded as well, in the form
    // "C:\Data|logs".
    self->opened_beneath.push_back(std::string(folder) + "|" + std::string(relative_path));
    self->existence_probes++;
    if (log_probes) self->probe_log.push_back("open " + self->opened_beneath.back());
    const std::string shown = std::string(folder) + "\\" + std::string(relative_path);
    const std::string key = key_beneath(folder, relative_path, false);
    if (unreadable_.count(key)) throw PlatformError("[WinError 5] Access is denied: '" + shown + "'");
    auto it = files_.find(key);
    if (it == files_.end()) {
        if (folders_.count(key) || specials_.count(key))
            throw PlatformError("[WinError 5] Access is denied: '" + shown + "'");
        throw PlatformError("[WinError 2] The system cannot find the file specified: '" + shown + "'");
    }
    // Hands over a copy of the contents, so the reader stays valid whatever happens to the entry
    // afterwards.
    return std::make_unique<MemoryInputFile>(it->second);
}

platform::Removal MemoryPlatform::remove_file_or_link(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string key = key_of(path);
    switch (kind_of_key(key)) {
        case platform::FileKind::missing: return platform::Removal::missing;
        case platform::FileKind::folder:
            throw PlatformError("[WinError 267] The directory name is invalid: '" + std::string(path) + "'");
        default: break;
    }
    if (in_use_.count(key))
        throw PlatformError("[WinError 32] The process cannot access the file because it is being used by another "
                            "process: '" + std::string(path) + "'", Reason::in_use);
    // A link is removed by itself and its target stays. Should the same key also be in files_,
    // that file is kept and comes to light again.
    if (links_.erase(key) == 0) files_.erase(key);
    return platform::Removal::removed;
}

void MemoryPlatform::set_short_path(std::string_view path, std::string short_form) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    short_paths_[key_of(path)] = std::move(short_form);
}

std::optional<std::string> MemoryPlatform::short_path(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string key = key_of(path);
    // Just existing folders and files have a short form; a path that is gone gives nullopt even if
    // set_short_path was called for it, as does one that never had a form set.
    if (folders_.count(key) == 0 && files_.count(key) == 0) return std::nullopt;
    auto it = short_paths_.find(key);
    if (it == short_paths_.end()) return std::nullopt;
    return it->second;
}

}  // namespace velmora::testing
