/*
 * Builds the name of a temporary sibling file from a file name and a process id, and reads the id
 * back out of such a name; both directions share one suffix.
 */
#include "core/atomic_sibling.hpp"

namespace velmora::core {

namespace {
constexpr std::string_view SUFFIX = ".tmp-";
}

std::string atomic_sibling_name(std::string_view file_name, std::uint32_t process_id) {
    std::string name(file_name);
    name += SUFFIX;
    name += std::to_string(process_id);
    return name;
}

std::optional<std::uint32_t> atomic_sibling_process(std::string_view file_name, std::string_view candidate) {
    if (file_name.empty() || candidate.size() <= file_name.size() + SUFFIX.size()) return std::nullopt;
    if (candidate.substr(0, file_name.size()) != file_name) return std::nullopt;
    candidate.remove_prefix(file_name.size());
    if (candidate.substr(0, SUFFIX.size()) != SUFFIX) return std::nullopt;
    candidate.remove_prefix(SUFFIX.size());
    // The largest 32-bit id, 4294967295, has ten digits. Stopping there keeps the sum well inside
    // 64 bits, so the range check after the loop sees the true value.
    if (candidate.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : candidate) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace velmora::core
