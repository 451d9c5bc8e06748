#include "memory_platform.hpp"

#include <algorithm>

#include "core/windows_path.hpp"

namespace velmora::testing {
using platform::FolderResult;
using platform::PlatformError;

namespace {
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
std::string registry_key(platform::RegistryHive hive, std::string_view key, std::string_view value) {
    return std::string(hive == platform::RegistryHive::local_machine ? "HKLM" : "HKCU") + "\\" + upper(key) +
           "\\\\" + upper(value);
}
bool is_root_key(const std::string& key) { return key.size() == 3 && key[1] == ':' && key[2] == '\\'; }
}  // namespace

class MemoryOutputFile final : public platform::OutputFile {
public:
    MemoryOutputFile(MemoryPlatform& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    void write(std::string_view bytes) override {
        std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
        if (closed_) throw PlatformError("write to a closed file");
        if (owner_.fail_writes_) throw PlatformError("[Errno 28] No space left on device");
        auto it = owner_.files_.find(key_);
        if (it == owner_.files_.end()) throw PlatformError("file vanished while open");
        it->second.append(bytes);
    }
    void close() override { closed_ = true; }

private:
    MemoryPlatform& owner_;
    std::string key_;
    bool closed_ = false;
};

MemoryPlatform::MemoryPlatform() = default;

std::string MemoryPlatform::key_of(std::string_view path) {
    // Windows resolves "." and ".." as text before it looks at the disk.
    std::string key = upper(core::normalize_path(path));
    if (key.size() == 2 && key[1] == ':') key += '\\';
    return key;
}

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
    for (std::string key = key_of(path); !key.empty(); key = parent_key(key)) folders_.insert(key);
}

void MemoryPlatform::add_file(std::string_view path, std::string contents) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    if (auto parent = parent_key(key); !parent.empty()) add_folder(parent);
    files_[key] = std::move(contents);
}

void MemoryPlatform::remove(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    files_.erase(key);
    folders_.erase(key);
}

void MemoryPlatform::set_registry(platform::RegistryHive hive, std::string key, std::string value_name,
                                  std::optional<std::string> text) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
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
    self->existence_probes++;
    if (log_probes) self->probe_log.push_back("exists " + std::string(path));
    std::string key = key_of(path);
    return folders_.count(key) > 0 || files_.count(key) > 0;
}

bool MemoryPlatform::is_directory(std::string_view path) const noexcept {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return folders_.count(key_of(path)) > 0;
}

std::string MemoryPlatform::read_file(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (unreadable_.count(key_of(path)))
        throw PlatformError("[Errno 13] Permission denied: '" + std::string(path) + "'");
    auto it = files_.find(key_of(path));
    if (it == files_.end()) {
        if (folders_.count(key_of(path))) throw PlatformError("[Errno 13] Permission denied: '" + std::string(path) + "'");
        throw PlatformError("[Errno 2] No such file or directory: '" + std::string(path) + "'");
    }
    return it->second;
}

std::string MemoryPlatform::read_file_prefix(std::string_view path, std::size_t max_bytes) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string all = read_file(path);
    if (all.size() > max_bytes) all.resize(max_bytes);
    return all;
}

std::unique_ptr<platform::OutputFile> MemoryPlatform::create_file(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    std::string parent = parent_key(key);
    if (!parent.empty() && !folders_.count(parent))
        throw PlatformError("[Errno 2] No such file or directory: '" + std::string(path) + "'");
    if (folders_.count(key)) throw PlatformError("[Errno 21] Is a directory: '" + std::string(path) + "'");
    files_[key].clear();
    return std::make_unique<MemoryOutputFile>(*this, key);
}

void MemoryPlatform::replace_file_atomically(std::string_view path, std::string_view bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    std::string parent = parent_key(key);
    if (!parent.empty() && !folders_.count(parent))
        throw PlatformError("[Errno 2] No such file or directory: '" + std::string(path) + "'");
    if (folders_.count(key)) throw PlatformError("[Errno 21] Is a directory: '" + std::string(path) + "'");
    if (fail_writes_) throw PlatformError("[Errno 28] No space left on device");
    files_[key] = std::string(bytes);
}

bool MemoryPlatform::remove_file(std::string_view path) noexcept {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return files_.erase(key_of(path)) > 0;
}

FolderResult MemoryPlatform::create_folders(std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string key = key_of(path);
    std::vector<std::string> chain;
    for (std::string k = key; !k.empty(); k = parent_key(k)) chain.push_back(k);
    std::reverse(chain.begin(), chain.end());
    for (const auto& k : chain) {
        if (folders_.count(k)) continue;
        if (files_.count(k))
            return {FolderResult::Kind::other_error,
                    "[WinError 183] Cannot create a file when that file already exists: '" + std::string(path) + "'"};
        if (denied_.count(k) || (is_root_key(k)))
            return {FolderResult::Kind::access_denied, "[WinError 5] Access is denied: '" + std::string(path) + "'"};
        folders_.insert(k);
    }
    return {};
}

std::optional<std::string> MemoryPlatform::read_registry_string(platform::RegistryHive hive, std::string_view key,
                                                                 std::string_view value_name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto* self = const_cast<MemoryPlatform*>(this);
    self->registry_probes++;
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
    if (shell_refuses)
        if (auto error = shell_refuses(address)) throw PlatformError(*error);
    opened_addresses.emplace_back(address);
}

void MemoryPlatform::start_process(const platform::ProcessRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (process_refuses)
        if (auto error = process_refuses(request)) throw PlatformError(*error);
    started_processes.push_back(request);
}

bool MemoryPlatform::set_app_user_model_id(std::string_view id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    app_ids.emplace_back(id);
    return app_id_accepted;
}

void MemoryPlatform::exit_process(int status) { throw ProcessExited{status}; }

void MemoryPlatform::set_short_path(std::string_view path, std::string short_form) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    short_paths_[key_of(path)] = std::move(short_form);
}

std::optional<std::string> MemoryPlatform::short_path(std::string_view path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string key = key_of(path);
    if (folders_.count(key) == 0 && files_.count(key) == 0) return std::nullopt;
    auto it = short_paths_.find(key);
    if (it == short_paths_.end()) return std::nullopt;
    return it->second;
}

}  // namespace velmora::testing
