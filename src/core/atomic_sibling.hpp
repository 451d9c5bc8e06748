// Names of the sibling file through which a file is replaced atomically:
// "<name>.tmp-<process id>" beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {

// "<file_name>.tmp-<process_id>"
std::string atomic_sibling_name(std::string_view file_name, std::uint32_t process_id);

// The process id in a sibling's name of `file_name`, or nothing when
// `candidate` is not such a name (names compare as exact text; the id is
// decimal digits without a sign and fits 32 bits).
std::optional<std::uint32_t> atomic_sibling_process(std::string_view file_name, std::string_view candidate);

}  // namespace velmora::core
