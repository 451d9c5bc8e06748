// SHA-256 through Windows CNG (bcrypt.dll).
// Our headers come before windows.h, whose macros (DETACHED_PROCESS ...)
// would clash with the platform interface's constants of the same names.
#include "platform/platform.hpp"
#include "platform/sha256.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <windows.h>
// bcrypt.h relies on the types of windows.h.
#include <bcrypt.h>

namespace velmora::platform {
namespace {

// NTSTATUS is signed and failures have the top bit set, so 0xC0000008 reads as negative and counts
// as failed, while 0 and informational codes pass.
bool succeeded(NTSTATUS status) { return status >= 0; }

[[noreturn]] void fail(const char* what, NTSTATUS status) {
    char text[96];
    std::snprintf(text, sizeof text, "SHA-256 %s failed (NTSTATUS 0x%08lX)", what,
                  static_cast<unsigned long>(status));
    throw PlatformError(text);
}

}  // namespace

struct Sha256::Impl {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::string digest;  // set once finished
    // The hash goes before the provider it was made from; handles still null after a constructor
    // that failed are skipped.
    ~Impl() {
        if (hash != nullptr) BCryptDestroyHash(hash);
        if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

// impl_ is complete before the first CNG call, so when fail() throws here, Impl's destructor still
// closes what was opened.
Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    NTSTATUS status = BCryptOpenAlgorithmProvider(&impl_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!succeeded(status)) fail("provider", status);
    status = BCryptCreateHash(impl_->algorithm, &impl_->hash, nullptr, 0, nullptr, 0, 0);
    if (!succeeded(status)) fail("create", status);
}

Sha256::~Sha256() = default;
// A moved-from object is left without its Impl, so it may only be destroyed or assigned to.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
    if (!impl_->digest.empty()) throw PlatformError("SHA-256 already finished");
    while (!bytes.empty()) {
        // BCryptHashData takes a 32-bit length, so 5368709120 bytes go in as 4294967295 and then
        // 1073741825.
        const ULONG piece = static_cast<ULONG>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
        // CNG takes a non-const pointer but only reads the input.
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        const NTSTATUS status = BCryptHashData(impl_->hash, data, piece, 0);
        if (!succeeded(status)) fail("update", status);
        bytes.remove_prefix(piece);
    }
}

// The first call finishes the CNG hash, which cannot be finished twice. The kept text serves later
// calls and is also the mark by which update() refuses more input.
std::string Sha256::hex_digest() {
    if (impl_->digest.empty()) {
        UCHAR raw[32];
        const NTSTATUS status = BCryptFinishHash(impl_->hash, raw, sizeof raw, 0);
        if (!succeeded(status)) fail("final", status);
        static constexpr char HEX[] = "0123456789abcdef";
        std::string text;
        text.reserve(64);
        for (UCHAR byte : raw) {
            // High half first: 0xA7 gives "a7", so 32 bytes make 64 characters.
            text += HEX[byte >> 4];
            text += HEX[byte & 0x0F];
        }
        impl_->digest = std::move(text);
    }
    return impl_->digest;
}

}  // namespace velmora::platform
