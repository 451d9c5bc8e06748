/*
 * Reports no short path unless a platform overrides this default.
 */
#include "platform/platform.hpp"

namespace velmora::platform {

std::optional<std::string> Platform::short_path(std::string_view) const { return std::nullopt; }

}  // namespace velmora::platform
