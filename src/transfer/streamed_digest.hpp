// SHA-256 of a stream, computed while the stream flows: the streamed digest
// sink copies the pieces into blocks, writes the blocks to its file (when it
// has one) in slices of WRITE_SLICE bytes and hashes them on a worker thread
// of its own, so that the hash costs the writer little more than a copy
// (a stream shorter than one block is hashed by finish() on the caller's
// thread, with no worker started and one block made);
// when the worker falls behind (no processor free for it), the writer hashes
// the oldest block itself rather than wait. Memory stays a
// few fixed blocks, whatever the size.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "platform/sha256.hpp"

namespace velmora::transfer {

class StreamedDigestSink {
public:
    static constexpr std::size_t BLOCK_SIZE = std::size_t{1} << 20;
    static constexpr std::size_t BLOCK_COUNT = 4;
    // The file is written in slices of this size, whatever the pieces given
    // to write(): a network library hands a download over in pieces of
    // 16 KiB, and each write to a file costs the system a fixed part beyond
    // its copy (512 MiB written in 16 KiB calls took twice the time of
    // 128-256 KiB calls). A slice just copied is still in the processor's
    // cache when it is written.
    static constexpr std::size_t WRITE_SLICE = std::size_t{256} << 10;
    static_assert(BLOCK_SIZE % WRITE_SLICE == 0);

    // `file` (optional) receives every byte, written on the caller's thread:
    // whole slices by write(), the rest by finish().
    explicit StreamedDigestSink(std::unique_ptr<platform::OutputFile> file = nullptr);
    ~StreamedDigestSink();  // abandons a sink that was not finished
    StreamedDigestSink(const StreamedDigestSink&) = delete;
    StreamedDigestSink& operator=(const StreamedDigestSink&) = delete;

    // Queues the bytes for the file and the digest, writing the slices they
    // complete. Throws PlatformError (a failed write, or a failure of the
    // digest).
    void write(std::string_view bytes);
    // Counts and hashes bytes that the file holds already (the partial file
    // a resumed transfer appends to), writing nothing. Only before write().
    void hash_existing(std::string_view bytes);
    std::uint64_t size() const { return size_; }

    // Closes the file and waits for the digest: 64 lower-case hexadecimal
    // digits. Throws PlatformError.
    std::string finish();
    // Stops the worker and closes the file, swallowing every failure.
    void abandon() noexcept;
    // The same, once the file has every byte given to write() (a partial
    // file kept for a later attempt); without the digest.
    void keep() noexcept;

private:
    bool hash_next_block();  // false when no block waits
    void submit_block();
    void write_file(std::size_t end);  // writes the filling block's bytes up to `end`
    void add(std::string_view bytes, bool to_file);
    void start_worker();
    void stop_worker() noexcept;

    enum class State { open, finished, abandoned };
    State state_ = State::open;

    std::unique_ptr<platform::OutputFile> file_;
    std::uint64_t size_ = 0;

    std::vector<std::unique_ptr<char[]>> storage_;
    char* filling_ = nullptr;  // block being filled by write(), owned by this thread
    std::size_t filled_ = 0;
    std::size_t written_ = 0;  // of filled_, the bytes already in the file

    std::mutex hash_mutex_;  // held while a block is taken and hashed
    std::unique_ptr<platform::Sha256> digest_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char*> free_;                         // blocks ready to be filled
    std::vector<std::pair<char*, std::size_t>> full_;  // blocks waiting for the digest, oldest first
    bool closing_ = false;                            // no more blocks come
    std::exception_ptr failure_;                      // the worker's
    std::string hex_;
    std::thread worker_;
};

// The SHA-256 of a file and its size in bytes.
struct FileDigest {
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t size = 0;
};

// Streams an open file through SHA-256 in pieces of
// StreamedDigestSink::BLOCK_SIZE, never holding it whole. `cancel` (when
// given) is tested before each piece; `progress` (when given) receives the
// bytes read so far after each piece. Reading stops once more than `limit`
// bytes have come (a file that grows while it is read): `size` then exceeds
// the limit and the digest covers only what was read. Returns nothing when
// cancelled; throws PlatformError when the file cannot be read. Runs on the
// calling thread (plus the sink's worker): call it from a worker, never from
// the interface thread.
std::optional<FileDigest> sha256_of_file(platform::InputFile& file, const std::atomic<bool>* cancel = nullptr,
                                         const std::function<void(std::uint64_t bytes_read)>& progress = {},
                                         std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

}  // namespace velmora::transfer
