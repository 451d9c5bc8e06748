#include "transfer/streamed_digest.hpp"

#include <algorithm>
#include <cstring>

#include "platform/sha256.hpp"

namespace velmora::transfer {

StreamedDigestSink::StreamedDigestSink(std::unique_ptr<platform::OutputFile> file)
    : file_(std::move(file)), digest_(std::make_unique<platform::Sha256>()) {}

void StreamedDigestSink::start_worker() {
    // The first full block: from here on the stream is long enough for the
    // worker to pay for itself. Its blocks are made now, never zeroed.
    for (std::size_t i = storage_.size(); i < BLOCK_COUNT; ++i) {
        storage_.push_back(std::make_unique_for_overwrite<char[]>(BLOCK_SIZE));
        free_.push_back(storage_.back().get());
    }
    worker_ = std::thread([this] {
        try {
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return !full_.empty() || closing_; });
                    if (full_.empty()) break;  // closing, and everything hashed
                }
                hash_next_block();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            closing_ = true;
        }
        changed_.notify_all();
    });
}

StreamedDigestSink::~StreamedDigestSink() { abandon(); }

bool StreamedDigestSink::hash_next_block() {
    // Blocks are taken and hashed under one lock, so they reach the digest
    // in order whichever thread hashes them.
    std::lock_guard hashing(hash_mutex_);
    std::pair<char*, std::size_t> block;
    {
        std::lock_guard lock(mutex_);
        if (full_.empty()) return false;
        block = full_.front();
        full_.erase(full_.begin());
    }
    digest_->update(std::string_view(block.first, block.second));
    {
        std::lock_guard lock(mutex_);
        free_.push_back(block.first);
    }
    changed_.notify_all();
    return true;
}

void StreamedDigestSink::submit_block() {
    if (!worker_.joinable()) start_worker();
    {
        std::lock_guard lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
        full_.emplace_back(filling_, filled_);
    }
    changed_.notify_all();
    std::unique_lock lock(mutex_);
    while (free_.empty() && !failure_) {
        // The worker is behind (on a busy machine it may wait long for a
        // processor): hash the oldest block here rather than wait for it.
        lock.unlock();
        const bool hashed = hash_next_block();
        lock.lock();
        if (!hashed) changed_.wait(lock, [this] { return !free_.empty() || failure_; });
    }
    if (failure_) std::rethrow_exception(failure_);
    filling_ = free_.back();
    free_.pop_back();
    filled_ = 0;
    written_ = 0;
}

void StreamedDigestSink::write_file(std::size_t end) {
    if (!file_ || end <= written_) return;
    file_->write(std::string_view(filling_ + written_, end - written_));
    written_ = end;
}

void StreamedDigestSink::add(std::string_view bytes, bool to_file) {
    if (state_ != State::open) throw platform::PlatformError("write to a finished digest");
    if (filling_ == nullptr) {
        storage_.push_back(std::make_unique_for_overwrite<char[]>(BLOCK_SIZE));
        filling_ = storage_.back().get();
    }
    size_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), BLOCK_SIZE - filled_);
        std::memcpy(filling_ + filled_, bytes.data(), n);
        filled_ += n;
        bytes.remove_prefix(n);
        if (to_file)
            write_file(filled_ - filled_ % WRITE_SLICE);
        else
            written_ = filled_;  // already in the file
        if (filled_ == BLOCK_SIZE) submit_block();
    }
}

void StreamedDigestSink::write(std::string_view bytes) { add(bytes, true); }

void StreamedDigestSink::hash_existing(std::string_view bytes) {
    if (written_ != filled_) throw platform::PlatformError("existing bytes after new ones");
    add(bytes, false);
}

std::string StreamedDigestSink::finish() {
    if (state_ == State::finished) return hex_;
    if (state_ == State::abandoned) throw platform::PlatformError("SHA-256 was abandoned");
    try {
        write_file(filled_);
        if (file_) file_->close();
        file_.reset();
    } catch (...) {
        abandon();
        throw;
    }
    if (worker_.joinable()) {
        if (filled_ > 0) submit_block();
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        worker_.join();
        if (failure_) {
            state_ = State::abandoned;
            std::rethrow_exception(failure_);
        }
        while (hash_next_block()) {
        }
    } else if (filled_ > 0) {
        // Never a whole block: hashed here, with no worker started.
        digest_->update(std::string_view(filling_, filled_));
    }
    hex_ = digest_->hex_digest();
    state_ = State::finished;
    return hex_;
}

void StreamedDigestSink::stop_worker() noexcept {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        full_.clear();  // what is queued is not hashed
    }
    changed_.notify_all();
    worker_.join();
}

void StreamedDigestSink::keep() noexcept {
    try {
        write_file(filled_);
    } catch (...) {
        // the file keeps what it has: a prefix all the same
    }
    abandon();
}

void StreamedDigestSink::abandon() noexcept {
    if (state_ == State::open) state_ = State::abandoned;
    stop_worker();
    if (!file_) return;
    try {
        file_->close();
    } catch (...) {
    }
    file_.reset();
}

std::optional<FileDigest> sha256_of_file(platform::InputFile& file, const std::atomic<bool>* cancel,
                                         const std::function<void(std::uint64_t)>& progress, std::uint64_t limit) {
    StreamedDigestSink sink;
    // No larger than a small file needs (one byte more shows its end, and a
    // file that grows still reads in pieces of some size), never zeroed.
    const std::size_t capacity = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        file.size() + 1, std::uint64_t{64} << 10, StreamedDigestSink::BLOCK_SIZE));
    const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    for (;;) {
        if (cancel != nullptr && cancel->load()) return std::nullopt;
        const std::size_t n = file.read(buffer.get(), capacity);
        if (n == 0) break;
        sink.write(std::string_view(buffer.get(), n));
        if (progress) progress(sink.size());
        if (sink.size() > limit) break;
    }
    FileDigest result;
    result.size = sink.size();
    result.sha256 = sink.finish();
    return result;
}

}  // namespace velmora::transfer
