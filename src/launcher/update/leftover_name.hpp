// The names of the launcher's temporary files, made and read by one grammar:
//   <app_name>_update_<seconds>[_<n>].exe     an update download, verified
//   <app_name>_updater_<seconds>[_<n>].bat    a replacement script
//   <app_name>_updater_<seconds>[_<n>].ok     its health marker (the new
//                                             launcher runs)
//   <app_name>_updater_<seconds>[_<n>].failed its failure marker (the old
//                                             launcher was put back)
//   <app_name>_update_<key>.part              an update download on its way
//   <app_name>_update_<key>.part.validator    what its bytes are part of
//                                             (transfer/partial_origin.hpp)
// <seconds> is the moment the name was chosen, in whole seconds since
// 1970-01-01 00:00 UTC, in decimal; "_<n>" (n from 1) is added when the
// plain name is taken. <key> is the expected SHA-256 digest (64 lower-case
// hexadecimal digits), so that the next download of the same file, after a
// cut or a restart of the launcher, finds the bytes again; a download that
// expects no valid digest cannot be resumed and is keyed by <seconds>.
// Reading compares the app name, the infixes and the extensions as exact
// text and takes any run of decimal digits as a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/product.hpp"

namespace velmora::launcher {

enum class LeftoverKind {
    update_download,
    replacement_script,
    health_marker,
    failure_marker,
    partial_download,
    partial_origin,
};

// The name of one temporary file; counter 0 gives the plain name.
std::string leftover_name(LeftoverKind kind, std::string_view app_name, std::uint64_t seconds, int counter = 0);

// The partial file of an update download: keyed by `expected_sha256` when
// it is a valid digest (any letter case), else by `seconds`. Its origin
// file's name is this name followed by transfer::ORIGIN_SUFFIX.
std::string partial_download_name(std::string_view app_name, std::string_view expected_sha256,
                                  std::uint64_t seconds);
// Whether partial_download_name keys this digest (so the file resumes).
bool is_resumable_key(std::string_view expected_sha256);

// The kind of temporary file `name` is, or nothing when it is none of the
// launcher's.
std::optional<LeftoverKind> leftover_kind(std::string_view name, std::string_view app_name = APP_NAME);

// The moment a temporary file's name was chosen, as the decimal digits the
// name carries: its seconds and its counter ("0" for a plain name). Names
// chosen later compare greater (a longer run of digits is the larger number).
struct LeftoverStamp {
    std::string seconds;
    std::string counter;
    friend bool operator<(const LeftoverStamp& a, const LeftoverStamp& b);
};
// The stamp of a temporary file's name, or nothing when it is none of the
// launcher's or is keyed by a digest (a partial download).
std::optional<LeftoverStamp> leftover_stamp(std::string_view name, std::string_view app_name = APP_NAME);

// Whether a file name is one of the launcher's temporary files.
inline bool is_launcher_leftover(std::string_view name, std::string_view app_name = APP_NAME) {
    return leftover_kind(name, app_name).has_value();
}

}  // namespace velmora::launcher
