// What the bytes of a partial download are part of, kept in a small file
// beside them so that a later attempt (after a cut, a closed window or a
// killed process) can ask for the rest of the same representation:
//   velmora-partial-v1
//   {validator}       the strong ETag as received, quotes included, or the
//                     Last-Modified date
//   {complete size}   decimal bytes; an empty line when none was announced
// The text is read strictly: anything but the writer's own form (LF line
// ends, nothing after the third line) is no origin, and the partial file
// it belongs to is fetched again from zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::transfer {

inline constexpr std::size_t MAX_VALIDATOR_BYTES = 512;
inline constexpr std::size_t MAX_ORIGIN_FILE_BYTES = 1024;
// Appended to a partial file's name to name its origin file.
inline constexpr std::string_view ORIGIN_SUFFIX = ".validator";

struct PartialOrigin {
    std::string validator;
    std::optional<std::uint64_t> complete;
    bool operator==(const PartialOrigin&) const = default;
};

// A validator worth keeping: 1 to MAX_VALIDATOR_BYTES of printable ASCII
// (what a header line can carry back in If-Range unchanged).
bool is_keepable_validator(std::string_view validator);

// The origin file's text. Throws std::invalid_argument for a validator that
// is not keepable.
std::string format_partial_origin(const PartialOrigin& origin);

// The origin the text holds, or nothing.
std::optional<PartialOrigin> read_partial_origin(std::string_view text);

}  // namespace velmora::transfer
