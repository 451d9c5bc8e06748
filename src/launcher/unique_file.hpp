// A new file under a name of our choosing, created exclusively: when the
// name is taken (by a file, a folder or a link), a counter goes before the
// extension: "<stem><extension>", then "<stem>_1<extension>", "<stem>_2..."
#pragma once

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

// Throws PlatformError when creation fails for another reason, or when
// every counter up to MAX_NAME_COUNTER is taken.
CreatedFile create_unique_file(platform::Platform& platform, const std::string& stem, std::string_view extension);

}  // namespace velmora::launcher
