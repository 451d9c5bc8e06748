// Marks of the start-up phases, for the start-up benchmark. When the
// environment variable VELMORA_STARTUP_TRACE is set, every mark is one line
//     startup-phase <name> <microseconds on the steady clock>
// on standard error; the steady clock is the system's monotonic clock, so a
// parent process can subtract the moment it started us. Otherwise nothing
// is written and the marks cost nothing.
#pragma once

#include <string>

namespace velmora::ui {

class VelmoraLauncher;
namespace tk {
class Interp;
}

inline constexpr const char* STARTUP_TRACE_VARIABLE = "VELMORA_STARTUP_TRACE";

class StartupTrace {
public:
    explicit StartupTrace(bool enabled) : enabled_(enabled) {}
    bool enabled() const { return enabled_; }

    void mark(const char* phase) const;
    // "mapped" once the root window is first mapped.
    void mark_first_map(tk::Interp& interp) const;
    // "library" once the first library view has replaced its loading line
    // with what the fetch brought.
    void mark_first_library_render(tk::Interp& interp, const VelmoraLauncher& launcher) const;

private:
    bool enabled_;
};

}  // namespace velmora::ui
