// The partial file of one transfer and its origin file beside it, on the
// platform's primitives: found again and hashed for a resumed attempt, or
// created afresh with its lock taken before a byte is written. Used by the
// transfer engine (transfer/file_transfer.hpp) only.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.hpp"
#include "transfer/partial_origin.hpp"
#include "transfer/streamed_digest.hpp"

namespace velmora::transfer {

class PartialFile {
public:
    PartialFile(platform::Platform& platform, std::string folder, std::string name);

    const std::string& path() const { return path_; }

    // A partial file to resume: its origin, the bytes it holds, and a sink
    // that appends to it, holding its lock, with those bytes already hashed.
    struct Held {
        PartialOrigin origin;
        std::uint64_t have = 0;
        std::unique_ptr<StreamedDigestSink> sink;
    };
    // Nothing when there is nothing worth resuming: no file, no valid
    // origin, no byte, or more than `expected_size`. Throws TransferError
    // (busy) when another open file holds the lock, (cancelled) when
    // `cancel` is raised while the bytes are hashed, and PlatformError.
    std::optional<Held> open_held(std::optional<std::uint64_t> expected_size, const std::atomic<bool>* cancel);

    // Removes what is there (refusing, as busy, a file another open file
    // holds), creates the empty partial file, takes its lock, and writes the
    // origin (when given) before the first byte. Throws TransferError (busy)
    // and PlatformError.
    std::unique_ptr<StreamedDigestSink> create(const std::optional<PartialOrigin>& origin);

    // The origin as the file beside the partial one holds it.
    std::optional<PartialOrigin> read_origin() const;
    void remove_origin() noexcept;
    // Removes the partial file and its origin; what cannot be removed stays.
    void discard() noexcept;

private:
    void refuse_if_locked() const;

    platform::Platform& platform_;
    std::string folder_;
    std::string name_;
    std::string path_;
    std::string origin_path_;
};

}  // namespace velmora::transfer
