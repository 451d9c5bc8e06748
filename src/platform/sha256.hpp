// SHA-256 fed piece by piece, from the platform's own cryptography library
// (OpenSSL on Linux, CNG on Windows).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velmora::platform {

class Sha256 {
public:
    Sha256();  // throws PlatformError when the library cannot provide SHA-256
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Adds bytes; not allowed after hex_digest(). Throws PlatformError.
    void update(std::string_view bytes);
    // The digest of everything added, as 64 lower-case hexadecimal digits.
    // The first call finishes the computation; later calls repeat the result.
    std::string hex_digest();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::platform
