/*
 * Hashes a file through one heap buffer that is refilled for each chunk, keeping a running byte
 * count.
 */
#include "launcher/file_digest.hpp"

#include <memory>
#include <string_view>

#include "platform/sha256.hpp"

namespace velmora::launcher {

std::optional<FileDigest> sha256_of_file(platform::InputFile& file, const std::atomic<bool>* cancel,
                                         const std::function<void(std::uint64_t)>& on_bytes, std::uint64_t limit) {
    platform::Sha256 digest;
    const auto buffer = std::make_unique<char[]>(DIGEST_CHUNK_SIZE);
    std::uint64_t bytes = 0;
    for (;;) {
        if (cancel != nullptr && cancel->load()) return std::nullopt;
        const std::size_t n = file.read(buffer.get(), DIGEST_CHUNK_SIZE);
        if (n == 0) break;
        digest.update(std::string_view(buffer.get(), n));
        bytes += n;
        if (on_bytes) on_bytes(n);
        // Tested after the chunk is counted: with a limit of 10, a 10-byte file is read to its
        // end, while an 11-byte one stops with `bytes` at 11.
        if (bytes > limit) break;
    }
    return FileDigest{digest.hex_digest(), bytes};
}

}  // namespace velmora::launcher
