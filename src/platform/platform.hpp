// The one door through which the launcher asks the operating system for
// anything: the file system's primitives (file_system.hpp) and the rest of
// the system (system.hpp), together with the compositions written once on
// top of them. Paths are Windows path text (backslashes, drive letters) where
// path_style() says windows: the Windows implementation passes them through,
// the posix one with a drive mapping maps them to host paths, the in-memory
// one (tests) keeps a tree of its own. On a native Linux desktop the posix
// implementation says posix, and paths are the host's own. All text is
// UTF-8. Errors follow error.hpp.
#pragma once

#include <memory>
#include <string_view>

#include "platform/error.hpp"
#include "platform/file_system.hpp"
#include "platform/system.hpp"

namespace velmora::platform {

class Platform : public FileSystem, public System {
public:
    // Writes bytes to a sibling file, then replaces `path` with it in one
    // step; on failure the old file is untouched. The sibling is
    // "<path>.tmp-<process id>" (core/atomic_sibling.hpp), created
    // exclusively and never through a link; siblings left by processes that
    // are gone are removed first.
    void replace_file_atomically(std::string_view path, std::string_view bytes);
};

// The implementation for the host this binary was built for.
std::unique_ptr<Platform> make_native_platform();

}  // namespace velmora::platform
