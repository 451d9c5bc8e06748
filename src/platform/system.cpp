#include "platform/system.hpp"

namespace velmora::platform {

std::optional<std::string> System::short_path(std::string_view) const { return std::nullopt; }

ProgramAnswer System::open_with_program(std::string_view program, const std::vector<std::string>&) {
    return {ProgramAnswer::Kind::not_found, std::string(program) + ": no such program on this platform"};
}

}  // namespace velmora::platform
