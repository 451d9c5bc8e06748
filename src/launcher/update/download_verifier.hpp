// The checks a finished update download must pass before it is accepted,
// in order; the first that fails decides the message shown to the user.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace velmora::launcher {

// A downloaded file, closed, with what was measured while it streamed.
struct DownloadedFile {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
};

// One check: nothing when the file passes, else the Turkish text shown
// after "Hata: ". May throw PlatformError (the file cannot be read).
using DownloadCheck = std::function<std::optional<std::string>(const DownloadedFile&)>;

class DownloadVerifier {
public:
    static constexpr std::uint64_t MINIMUM_EXECUTABLE_SIZE = 1048576;

    // The size floor, the executable signature ("MZ") and the digest
    // against `expected_sha256` (either case; empty never matches).
    DownloadVerifier(const platform::Platform& platform, std::string expected_sha256);

    // Appends a check that runs after those above.
    void add_check(DownloadCheck check) { checks_.push_back(std::move(check)); }

    // The first failure's text, or nothing when every check passes.
    std::optional<std::string> first_failure(const DownloadedFile& file) const;

private:
    std::vector<DownloadCheck> checks_;
};

}  // namespace velmora::launcher
