// How the platform reports what goes wrong, the same way in every operation:
//  - A failure throws PlatformError. what() is the platform's own
//    description ("[Errno 13] Permission denied: 'path'" on posix,
//    "[WinError 5] Access is denied: 'path'" on Windows); reason() tells
//    apart the few failures a caller acts on.
//  - An expected absence is a value, never an exception: an optional (an
//    unset variable, a missing registry value, no short name) or an enum (a
//    file that was already gone).
//  - Questions (exists, is_directory, file_kind) never fail: an error counts
//    as absence.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::platform {

class PlatformError : public std::runtime_error {
public:
    enum class Reason {
        other,
        access_denied,   // refused for lack of permission (a read-only medium included)
        already_exists,  // the name is taken: exclusive creation
        locked,          // another open file holds the lock
        in_use,          // another program has the file open and does not share it (Windows)
    };
    explicit PlatformError(const std::string& description, Reason reason = Reason::other)
        : std::runtime_error(description), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

}  // namespace velmora::platform
