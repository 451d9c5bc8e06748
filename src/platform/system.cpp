#include "platform/system.hpp"

namespace velmora::platform {

std::optional<std::string> System::short_path(std::string_view) const { return std::nullopt; }

}  // namespace velmora::platform
