#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace velmora::platform {

void* load_shared_library(const char* file, std::string& error) {
    // RTLD_LOCAL: its symbols serve only the lookups made through it.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = reason ? reason : file;
    }
    return library;
}

void* shared_library_symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace velmora::platform
