// The command script that swaps the launcher's executable once the running
// launcher has exited: it waits for the process id to vanish, moves the new
// file into place (ten attempts, one second apart, keeping a backup), and
// restores the backup when every attempt failed. After a swap it starts the
// new launcher and keeps the backup until the new launcher proves that it
// runs by creating the health marker (launcher/update/update_markers.hpp); when
// the new launcher ends first, or stays silent for the health check's
// seconds (then it is ended), the script moves the backup back, writes the
// version that failed into the failure marker and starts the old launcher.
// Finally it deletes itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/update/update_markers.hpp"

namespace velmora::launcher {

// What the script is written with. Paths are the forms the script carries
// (launcher/update/script_paths.hpp); the script quotes them.
struct ReplacementScript {
    std::uint32_t process_id = 0;
    std::string target_exe;      // the executable replaced
    std::string new_exe;         // the verified download
    std::string backup_exe;      // empty: the target path followed by ".old"
    std::string new_version;     // the version being installed, for the failure marker
    std::string health_marker;   // the file the new launcher creates once it runs
    std::string failure_marker;  // the file the script writes after putting the old launcher back
    int health_seconds = HEALTH_CHECK_SECONDS;

    // The health marker's last component: what the new launcher is told.
    std::string health_marker_name() const;
    // The target's last component: the image name the script ends when the
    // new launcher stays silent.
    std::string target_name() const;
};

// The script as UTF-8 text, every line ended by "\n".
std::string replacement_script_text(const ReplacementScript& script);

// The script file's bytes: code page 1254 (characters it cannot hold are
// dropped, in the paths too) with CR LF after every line.
std::string replacement_script_bytes(const ReplacementScript& script);

}  // namespace velmora::launcher
