// Where the toolkit finds its script library. The Windows package keeps
// Tcl's and Tk's scripts in lib\tcl8.6 and lib\tk8.6 beside the executable,
// but Tcl by itself looks one folder up (..\lib\tcl8.6); Linux uses the
// system's installed library.
#pragma once

namespace velmora::platform {

// Call before Tcl_FindExecutable, which reads the system encoding from the
// library's encoding folder. On Windows, when TCL_LIBRARY is not set and
// lib\tcl8.6 stands beside the executable, sets TCL_LIBRARY to that folder;
// Tk then finds lib\tk8.6 beside it. Elsewhere (X11), it offers libX11 a
// cache folder for its compiled Compose table, in the user's cache
// ($XDG_CACHE_HOME or ~/.cache, under velmora/compose), unless the user
// chose one (XCOMPOSECACHE, ~/.compose-cache) or runs as root.
void prepare_toolkit_library();

}  // namespace velmora::platform
