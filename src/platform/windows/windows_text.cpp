/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into platform errors. Both
 * conversions call the system twice, first for the length and then to fill a string of that size.
 * An error code gets its message from system_message, its number and subject from error_text, and
 * its reason from error. Nothing here reads GetLastError, so the caller must fetch the code before
 * another call changes it.
 */
#include "platform/windows/windows_text.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#include <stdexcept>

namespace velmora::platform::win {
namespace {

// The API takes lengths as int, where a negative one such as -1 means "up to the NUL". A larger
// size therefore throws instead of wrapping.
int checked_length(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long for the system");
    return static_cast<int>(size);
}

}  // namespace

std::wstring widen(std::string_view text) {
    // The API treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int length = checked_length(text.size());
    // The explicit length carries NULs inside the text along and adds none at the end. A character
    // of four UTF-8 bytes needs two UTF-16 units.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), needed);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = checked_length(text.size());
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
    return out;
}

std::string system_message(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in `buffer`, hence the cast and
    // LocalFree. Inserts such as %1 stay as written, since no arguments are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0 && buffer) message = narrow(std::wstring_view(buffer, length));
    if (buffer) LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "Unknown error " + std::to_string(code);
    return message;
}

std::string error_text(std::uint32_t code, std::string_view subject) {
    std::string text = "[WinError " + std::to_string(code) + "] " + system_message(code);
    if (!subject.empty()) text += ": '" + std::string(subject) + "'";
    return text;
}

PlatformError error(std::uint32_t code, std::string_view subject) {
    using Reason = PlatformError::Reason;
    Reason reason = Reason::other;
    // Codes not listed here keep the reason `other`.
    if (code == ERROR_ACCESS_DENIED || code == ERROR_NETWORK_ACCESS_DENIED || code == ERROR_WRITE_PROTECT)
        reason = Reason::access_denied;
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) reason = Reason::already_exists;
    if (code == ERROR_LOCK_VIOLATION) reason = Reason::locked;
    if (code == ERROR_SHARING_VIOLATION) reason = Reason::in_use;
    return PlatformError(error_text(code, subject), reason);
}

}  // namespace velmora::platform::win
