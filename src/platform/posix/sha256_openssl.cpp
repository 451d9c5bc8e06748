/*
 * Computes SHA-256 through OpenSSL's EVP interface: the constructor sets up a context, update()
 * feeds it, and the first hex_digest() closes it and stores the text, whose presence then bars
 * further updates.
 */
#include <openssl/evp.h>

#include "platform/platform.hpp"
#include "platform/sha256.hpp"

namespace velmora::platform {

struct Sha256::Impl {
    EVP_MD_CTX* context = nullptr;
    std::string digest;  // set once finished
    // Also runs when the Sha256 constructor throws, as impl_ is already built by then; freeing a
    // null context does nothing.
    ~Impl() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    impl_->context = EVP_MD_CTX_new();
    if (impl_->context == nullptr || EVP_DigestInit_ex(impl_->context, EVP_sha256(), nullptr) != 1)
        throw PlatformError("SHA-256 is not available");
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
    if (!impl_->digest.empty()) throw PlatformError("SHA-256 already finished");
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(impl_->context, bytes.data(), bytes.size()) != 1)
        throw PlatformError("SHA-256 update failed");
}

std::string Sha256::hex_digest() {
    if (impl_->digest.empty()) {
        unsigned char raw[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(impl_->context, raw, &length) != 1) throw PlatformError("SHA-256 final failed");
        static constexpr char HEX[] = "0123456789abcdef";
        std::string text;
        text.reserve(2 * length);
        for (unsigned int i = 0; i < length; ++i) {
            // High half first: byte 0xA7 gives "a7".
            text += HEX[raw[i] >> 4];
            text += HEX[raw[i] & 0x0F];
        }
        impl_->digest = std::move(text);
    }
    return impl_->digest;
}

}  // namespace velmora::platform
