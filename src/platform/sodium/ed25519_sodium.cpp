/*
 * Wraps libsodium for Ed25519 signatures and for base64 text. Keys, messages and signatures travel
 * as raw bytes in strings, which bytes_of recasts for libsodium. Verifying and signing check sizes
 * first, since libsodium takes keys and signatures as bare pointers without a length; they and key
 * generation then call ensure_started before any cryptography.
 */
#include <sodium.h>

#include "platform/ed25519.hpp"
#include "platform/platform.hpp"

namespace velmora::platform {
namespace {

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

void ensure_started() {
    // sodium_init is safe to call from several threads and more than once.
    if (sodium_init() < 0) throw PlatformError("libsodium could not be initialised");
}

}  // namespace

// A mismatch between the header's sizes and libsodium's stops the build.
static_assert(ED25519_PUBLIC_KEY_BYTES == crypto_sign_PUBLICKEYBYTES);
static_assert(ED25519_SECRET_KEY_BYTES == crypto_sign_SECRETKEYBYTES);
static_assert(ED25519_SIGNATURE_BYTES == crypto_sign_BYTES);

std::string base64_encode(std::string_view bytes) {
    // The length macro counts the terminating zero: 3 bytes encode to 4 characters, so 5 are
    // reserved.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Room for any valid result: 8 characters get 9 bytes of room and decode to at most 6.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With `end` given, decoding stops at the first foreign character without failing, so `end`
    // must also be compared with the text's own end.
    if (sodium_base642bin(bytes_of(bytes), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    // Only the canonical spelling counts: re-encoding must give the text back
    // (this refuses stray bits in the last character).
    if (base64_encode(bytes) != text) return std::nullopt;
    return bytes;
}

bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature) {
    // A wrong size counts as a failed verification, while a failed library start throws.
    if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
    ensure_started();
    return crypto_sign_verify_detached(bytes_of(signature), bytes_of(message), message.size(),
                                       bytes_of(public_key)) == 0;
}

Ed25519KeyPair ed25519_generate_key_pair() {
    ensure_started();
    Ed25519KeyPair pair;
    pair.public_key.assign(crypto_sign_PUBLICKEYBYTES, '\0');
    pair.secret_key.assign(crypto_sign_SECRETKEYBYTES, '\0');
    if (crypto_sign_keypair(bytes_of(pair.public_key), bytes_of(pair.secret_key)) != 0)
        throw PlatformError("Ed25519 key generation failed");
    return pair;
}

std::string ed25519_sign(std::string_view secret_key, std::string_view message) {
    if (secret_key.size() != crypto_sign_SECRETKEYBYTES) throw PlatformError("Ed25519 secret key has the wrong size");
    ensure_started();
    std::string signature(crypto_sign_BYTES, '\0');
    // The null pointer skips the length output, as the signature has a fixed size.
    if (crypto_sign_detached(bytes_of(signature), nullptr, bytes_of(message), message.size(),
                             bytes_of(secret_key)) != 0)
        throw PlatformError("Ed25519 signing failed");
    return signature;
}

}  // namespace velmora::platform
