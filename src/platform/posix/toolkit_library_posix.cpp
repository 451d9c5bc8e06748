#include "platform/toolkit_library.hpp"

namespace velmora::platform {

void prepare_toolkit_library() {}  // the system's installed Tcl/Tk library

}  // namespace velmora::platform
