// The one rule for a relative path that must stay beneath the folder it is
// joined to (a mod's listed file under the mods folder, a file opened beneath
// a folder). The path is Windows path text: "\" and "/" both separate.
#pragma once

#include <string_view>

namespace velmora::core {

// True for a path that stays beneath its folder: relative (no leading
// separator, no drive or network prefix), no ":" (nor a drive, nor an
// alternate data stream) and no NUL, no ".." component (nor one that Windows
// reads as such once it drops trailing dots and blanks: ".. ", "..."), no
// Windows device name as a component (CON, NUL, COM1, "nul.txt", ...), and at
// least one component that names something. Empty and "." components are
// allowed and name nothing.
bool is_safe_relative_path(std::string_view path);

// Whether Windows opens this component as a device in any folder, with or
// without an extension: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9
// and COM/LPT with a superscript 1, 2 or 3; any ASCII case, trailing blanks
// before the extension ignored.
bool is_device_name(std::string_view component);

}  // namespace velmora::core
