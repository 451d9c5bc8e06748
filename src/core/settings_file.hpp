// The settings file: one JSON object in UTF-8, members kept in the order read,
// written with two-blank indentation, CR LF line ends and no final line break.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"  // is_valid_utf8

namespace velmora::core {

using Settings = nlohmann::ordered_json;

// The largest settings file read; a larger one counts as unreadable.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = std::size_t{1} << 20;  // 1 MiB

// The settings held by the file's bytes, or an empty object when the bytes are
// not valid UTF-8, begin with a byte-order mark, are not JSON, are over the
// limits of core/bounded_json.hpp, or hold a JSON value other than an object.
Settings parse_settings(std::string_view bytes);

// The file's bytes for these settings. Throws std::exception when the
// settings cannot be written (a text that is not valid UTF-8).
std::string format_settings(const Settings& settings);

}  // namespace velmora::core
