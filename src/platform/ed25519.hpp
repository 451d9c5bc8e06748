// Ed25519 signatures and standard base64, from libsodium on every host.
// The launcher only verifies; signing and key generation serve the
// publisher's tool and the demo backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

inline constexpr std::size_t ED25519_PUBLIC_KEY_BYTES = 32;
inline constexpr std::size_t ED25519_SECRET_KEY_BYTES = 64;
inline constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

// Standard base64 (with padding). decode gives nothing for text that is
// not canonical standard base64 (blanks, other alphabets, bad padding).
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// True when `signature` (64 bytes) is a valid Ed25519 signature of
// `message` under `public_key` (32 bytes); false for wrong sizes too.
bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature);

struct Ed25519KeyPair {
    std::string public_key;  // 32 bytes
    std::string secret_key;  // 64 bytes: seed and public key
};
// Throws PlatformError when the library cannot start.
Ed25519KeyPair ed25519_generate_key_pair();
// The 64-byte detached signature; throws PlatformError for a secret key of
// the wrong size.
std::string ed25519_sign(std::string_view secret_key, std::string_view message);

}  // namespace velmora::platform
