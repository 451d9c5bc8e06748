// The XDG user folders file, ~/.config/user-dirs.dirs, that desktops write
// and xdg-user-dir reads:
//   XDG_DOWNLOAD_DIR="$HOME/İndirilenler"
// One assignment a line, the value quoted, "$HOME/" the only expansion
// (an absolute path is taken as it is); "#" starts a comment line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {

// The largest user-dirs.dirs read; a larger one is not read.
inline constexpr std::size_t MAX_USER_DIRS_BYTES = 64u << 10;

// The folder the file names for `name` ("DOWNLOAD" for XDG_DOWNLOAD_DIR),
// with "$HOME" replaced by `home`: an absolute path; nothing when the file
// does not name it, names it malformed (no closing quote, a relative path),
// names "$HOME" itself (the desktop's way of saying "none"), or the value
// holds a NUL or is not UTF-8. The last assignment of a name wins.
std::optional<std::string> user_dir_from_file(std::string_view text, std::string_view name, std::string_view home);

}  // namespace velmora::core
