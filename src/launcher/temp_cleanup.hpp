// The clean-up of the launcher's own leftovers in the system temporary
// folder: update downloads "<app_name>_update_<seconds>.exe", replacement
// scripts "<app_name>_updater_<seconds>.bat" and their markers
// "<app_name>_updater_<seconds>.ok" and ".failed" (a name taken already gets
// a counter: "<seconds>_<n>"). Nothing else is touched: no other program's
// file, no folder; a link is removed as a link, never followed. The file of a
// download running now stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "launcher/mod_file_check.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

// The name the launcher gives its temporary files, as in AutoUpdater.
inline constexpr const char* LAUNCHER_APP_NAME = "Velmora_Launcher";

// Whether a file name is one of the launcher's temporary files.
bool is_launcher_leftover(std::string_view name, std::string_view app_name = LAUNCHER_APP_NAME);

struct CleanupResult {
    std::size_t removed = 0;
    std::size_t refused = 0;  // in use or protected
};

// Removes the leftovers from the temporary folder. A folder that cannot be
// listed gives nothing removed and nothing refused.
CleanupResult clean_temporary_files(platform::Platform& platform, std::string_view app_name = LAUNCHER_APP_NAME);

// What the user is shown afterwards.
CheckNotice cleanup_notice(const CleanupResult& result);

}  // namespace velmora::launcher
