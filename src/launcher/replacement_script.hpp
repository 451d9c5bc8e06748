// The command script that swaps the launcher's executable once the running
// launcher has exited: it waits for the process id to vanish, moves the new
// file into place (ten attempts, one second apart, keeping a backup), starts
// the new launcher, restores the backup when every attempt failed, and
// finally deletes itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::launcher {

// The script as UTF-8 text, every line ended by "\n". The backup path is
// the target path followed by ".old" unless given.
std::string replacement_script_text(std::uint32_t process_id, std::string_view target_exe,
                                    std::string_view new_exe);
std::string replacement_script_text(std::uint32_t process_id, std::string_view target_exe,
                                    std::string_view new_exe, std::string_view backup_exe);

// The script file's bytes: code page 1254 (characters it cannot hold are
// dropped, in the paths too) with CR LF after every line.
std::string replacement_script_bytes(std::uint32_t process_id, std::string_view target_exe,
                                     std::string_view new_exe);
std::string replacement_script_bytes(std::uint32_t process_id, std::string_view target_exe,
                                     std::string_view new_exe, std::string_view backup_exe);

}  // namespace velmora::launcher
