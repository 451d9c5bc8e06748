// One launcher per user session: a named mutex that the claiming thread owns
// (Windows releases it, as abandoned, when the process ends, so a crash
// leaves nothing that blocks), and a named event that a second start sets to
// ask the holder to show itself. Both live in the session's own namespace.
#include "platform/windows/windows_platform.hpp"
#include "platform/windows/windows_text.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <thread>

namespace velmora::platform {

using win::error;
using win::widen;

namespace {

using namespace std::chrono_literals;

std::wstring object_name(std::string_view name, const char* kind) {
    return widen("Local\\" + std::string(name) + "." + kind);
}

class WindowsInstanceClaim final : public InstanceClaim {
public:
    WindowsInstanceClaim(HANDLE mutex, HANDLE event) : mutex_(mutex), event_(event) {}
    ~WindowsInstanceClaim() override {
        ReleaseMutex(mutex_);  // refused on another thread: then the process's end releases it
        CloseHandle(mutex_);
        if (event_) CloseHandle(event_);
    }
    bool wait_for_request(std::chrono::milliseconds limit) override {
        if (!event_) {
            std::this_thread::sleep_for(limit);
            return false;
        }
        return WaitForSingleObject(event_, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    }

private:
    HANDLE mutex_;
    HANDLE event_;  // null: no event could be made; the claim still holds
};

}  // namespace

std::unique_ptr<InstanceClaim> WindowsPlatform::claim_instance(std::string_view name) {
    // Not inherited: a program the launcher starts must not keep it open.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, object_name(name, "instance").c_str());
    if (!mutex) throw error(GetLastError(), name);
    const DWORD taken = WaitForSingleObject(mutex, 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return nullptr;
    }
    // Auto-reset: one request, one wake-up.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, object_name(name, "show").c_str());
    return std::make_unique<WindowsInstanceClaim>(mutex, event);
}

bool WindowsPlatform::ask_instance_to_show(std::string_view name, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::wstring event_name = object_name(name, "show");
    // The holder may still be on its way to making its event: try until the limit.
    for (;;) {
        if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name.c_str())) {
            // The user started us, so we may bring a window to the front:
            // let the holder bring its own.
            AllowSetForegroundWindow(ASFW_ANY);
            const bool set = SetEvent(event) != FALSE;
            CloseHandle(event);
            return set;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace velmora::platform
