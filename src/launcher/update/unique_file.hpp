// A new file in a folder under a name of our choosing, created exclusively:
// when a name is taken (by a file, a folder or a link), the next one is
// tried: name_for(0), then name_for(1), name_for(2), ...
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace velmora::launcher {

struct CreatedFile {
    std::string path;
    std::unique_ptr<platform::OutputFile> file;
};

inline constexpr int MAX_NAME_COUNTER = 999;

// The name for a counter; 0 is the first choice.
using NameForCounter = std::function<std::string(int counter)>;

// `folder` joined with the first free name. Throws PlatformError when
// creation fails for another reason, or when every counter up to
// MAX_NAME_COUNTER is taken.
CreatedFile create_unique_file(platform::Platform& platform, std::string_view folder, const NameForCounter& name_for);

}  // namespace velmora::launcher
