/*
 * Answers not_found by default, naming the program; a platform able to run programs overrides it.
 */
#include "platform/platform.hpp"

namespace velmora::platform {

ProgramAnswer Platform::open_with_program(std::string_view program, const std::vector<std::string>&) {
    return {ProgramAnswer::Kind::not_found, std::string(program) + ": no such program on this platform"};
}

}  // namespace velmora::platform
