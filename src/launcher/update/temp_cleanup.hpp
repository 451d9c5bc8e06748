// The clean-up of the launcher's own leftovers in the system temporary
// folder: update downloads (finished or partial, with a partial one's
// origin file), replacement scripts and the scripts' markers, by the names
// launcher/update/leftover_name.hpp gives them. Nothing else is touched: no other
// program's file, no folder; a link is removed as a link, never followed.
// The file of a download running now, in this launcher or another, stays:
// its open file holds the advisory lock (FileSystem::is_locked), and a
// partial file's origin file stays with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "launcher/update/leftover_name.hpp"
#include "launcher/game/mod_file_check.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

struct CleanupResult {
    std::size_t removed = 0;
    std::size_t refused = 0;  // in use or protected
};

// Removes the leftovers from the temporary folder. A folder that cannot be
// listed gives nothing removed and nothing refused.
CleanupResult clean_temporary_files(platform::Platform& platform, std::string_view app_name = APP_NAME);

// What the user is shown afterwards.
CheckNotice cleanup_notice(const CleanupResult& result);

}  // namespace velmora::launcher
