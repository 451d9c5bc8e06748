// A shared library of the system, loaded while the program runs rather than
// when it starts. Used where libraries are shared objects of the system
// (not on Windows, where the launcher links its libraries in).
#pragma once

#include <string>

namespace velmora::platform {

// Loads the library `file` (searched for the system's way) and keeps it for
// the life of the process; nullptr when it cannot be loaded, with the
// loader's reason in `error`.
void* load_shared_library(const char* file, std::string& error);

// The address of `name` in a library from load_shared_library; nullptr when
// it has no such symbol.
void* shared_library_symbol(void* library, const char* name);

}  // namespace velmora::platform
