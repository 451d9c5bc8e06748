/*
 * Fixes the built-in addresses, version tag and update keys at compile time and loads the settings
 * that can differ per machine. load_backend_config starts from the struct's defaults, applies the
 * environment's API address, then looks for the REST key in the environment and after that in a
 * file beside the executable. A key that is missing or unreadable is not reported; rest_key is
 * simply empty.
 */
#include "launcher/backend/backend_config.hpp"

#include <string_view>

#include "core/launcher_version.hpp"
#include "platform/platform.hpp"

#ifndef VELMORA_SITE_URL
#error "VELMORA_SITE_URL must be set by the build"
#endif
#ifndef VELMORA_SUPABASE_REST_URL
#error "VELMORA_SUPABASE_REST_URL must be set by the build"
#endif
#ifndef VELMORA_UPDATE_PUBLIC_KEY
#define VELMORA_UPDATE_PUBLIC_KEY ""
#endif

namespace velmora::launcher {

const char* const BUILTIN_SITE_URL = VELMORA_SITE_URL;
const char* const SUPABASE_REST_URL = VELMORA_SUPABASE_REST_URL;
const char* const CURRENT_LAUNCHER_VERSION = VELMORA_VERSION_TAG;
const char* const UPDATE_PUBLIC_KEY = VELMORA_UPDATE_PUBLIC_KEY;

namespace {

std::string trimmed(std::string_view text) {
    const char* blanks = " \t\r\n\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// The folder part of a path, whichever separator it uses.
std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return {};
    // The separator is kept, so a file name can be appended directly.
    return path.substr(0, slash + 1);
}

std::string read_rest_key(const platform::Platform& platform) {
    if (auto from_env = platform.environment(REST_KEY_VARIABLE)) {
        std::string key = trimmed(*from_env);
        // A variable that holds only blanks counts as unset, and the key file is tried next.
        if (!key.empty()) return key;
    }
    std::string folder = folder_of(platform.executable_path());
    if (folder.empty()) return {};
    std::string key_file = folder + REST_KEY_FILE_NAME;
    if (!platform.exists(key_file)) return {};
    try {
        // A key is one line; a UTF-8 byte-order mark or a trailing newline
        // left by an editor is not part of it.
        std::string text = platform.read_file_prefix(key_file, 64 * 1024);
        // The mark goes first: its bytes are not among the blanks trimmed() removes, so they would
        // stay at the front of the key.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        auto end_of_line = text.find_first_of("\r\n");
        if (end_of_line != std::string::npos) text.resize(end_of_line);
        return trimmed(text);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

BackendConfig load_backend_config(const platform::Platform& platform) {
    BackendConfig config;
    // Only the API address moves. site_url keeps its built-in value, and with it the version
    // address AutoUpdater derives by default.
    if (auto api_url = platform.environment(API_URL_VARIABLE)) config.api_base_url = *api_url;
    config.rest_key = read_rest_key(platform);
    return config;
}

}  // namespace velmora::launcher
