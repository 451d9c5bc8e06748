#include "launcher/unique_file.hpp"

namespace velmora::launcher {

CreatedFile create_unique_file(platform::Platform& platform, const std::string& stem, std::string_view extension) {
    for (int counter = 0; counter <= MAX_NAME_COUNTER; ++counter) {
        std::string path = stem;
        if (counter > 0) path += "_" + std::to_string(counter);
        path += extension;
        if (auto file = platform.create_new_file(path)) return {std::move(path), std::move(file)};
    }
    throw platform::PlatformError("[Errno 17] File exists: '" + stem + "_" + std::to_string(MAX_NAME_COUNTER) +
                                  std::string(extension) + "'");
}

}  // namespace velmora::launcher
