// The SHA-256 digest of a file, read in chunks: never the whole file in
// memory, cancellable between chunks, reporting each chunk's size.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace velmora::launcher {

inline constexpr std::size_t DIGEST_CHUNK_SIZE = 65536;

struct FileDigest {
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t bytes = 0;
};

// Reads `file` to its end in chunks of DIGEST_CHUNK_SIZE bytes into a
// SHA-256 digest. `cancel` is tested before every chunk; `on_bytes` receives
// the size of each chunk read. Reading stops once more than `limit` bytes
// have come (a file that grew): `bytes` then exceeds the limit and the digest
// covers only what was read. Returns nullopt when cancelled; throws
// PlatformError when the file cannot be read.
std::optional<FileDigest> sha256_of_file(platform::InputFile& file, const std::atomic<bool>* cancel = nullptr,
                                         const std::function<void(std::uint64_t)>& on_bytes = {},
                                         std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

}  // namespace velmora::launcher
