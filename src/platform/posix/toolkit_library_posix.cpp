#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/toolkit_library.hpp"

namespace velmora::platform {
namespace {

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder of our own, created for the user alone when missing.
bool private_folder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && is_folder(path));
}

// libX11 compiles the locale's Compose table (some 500 KB of text, about
// 10 ms) every time an input method opens, and Tk opens one three times
// while it starts, unless it finds a compiled copy in a cache folder:
// $XCOMPOSECACHE, else ~/.compose-cache when the user made that folder. It
// never caches for root. The launcher offers a folder in the user's cache,
// so every start after the first reads the compiled table instead.
void offer_compose_cache() {
    if (std::getenv("XCOMPOSECACHE") != nullptr || ::geteuid() == 0) return;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return;
    if (is_folder(std::string(home) + "/.compose-cache")) return;  // the user's own cache
    const char* xdg_cache = std::getenv("XDG_CACHE_HOME");
    const std::string cache =
        xdg_cache != nullptr && xdg_cache[0] == '/' ? std::string(xdg_cache) : std::string(home) + "/.cache";
    const std::string ours = cache + "/velmora";
    const std::string folder = ours + "/compose";
    if (!private_folder(cache) || !private_folder(ours) || !private_folder(folder)) return;
    ::setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

}  // namespace

// The system's installed Tcl/Tk library needs no preparation.
void prepare_toolkit_library() { offer_compose_cache(); }

}  // namespace velmora::platform
