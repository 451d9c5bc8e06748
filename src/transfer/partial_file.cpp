/*
 * Keeps a partial download and the origin file that describes it in step, so that a later attempt
 * can build on the bytes held. One path reopens them: it reads the origin, takes the lock and
 * hashes the old bytes into the sink. The other clears both files, locks a new one and then writes
 * the origin. Either way the caller gets a sink that owns the open, locked file.
 */
#include "transfer/partial_file.hpp"

#include "core/windows_path.hpp"
#include "transfer/file_transfer.hpp"

namespace velmora::transfer {
namespace {

using platform::PlatformError;

void remove_quietly(platform::Platform& platform, const std::string& path) noexcept {
    try {
        platform.remove_file_or_link(path);
    } catch (...) {
        // in use or protected: it stays, and the next attempt starts afresh
    }
}

[[noreturn]] void throw_busy(const std::string& text) { throw TransferError(TransferError::Kind::busy, text, true); }

// Hashes the first `have` bytes of the file into `sink`; false when the
// file holds fewer.
bool hash_held_bytes(platform::InputFile& file, std::uint64_t have, StreamedDigestSink& sink,
                     const std::atomic<bool>* cancel) {
    const auto buffer = std::make_unique<char[]>(StreamedDigestSink::BLOCK_SIZE);
    std::uint64_t done = 0;
    while (done < have) {
        if (cancel != nullptr && cancel->load())
            throw TransferError(TransferError::Kind::cancelled, "Transfer cancelled", true);
        // The last read is cut to what is left of have, so bytes past that count stay out of the
        // digest.
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(StreamedDigestSink::BLOCK_SIZE, have - done));
        const std::size_t n = file.read(buffer.get(), want);
        if (n == 0) return false;
        sink.hash_existing(std::string_view(buffer.get(), n));
        done += n;
    }
    return true;
}

}  // namespace

PartialFile::PartialFile(platform::Platform& platform, std::string folder, std::string name)
    : platform_(platform),
      folder_(std::move(folder)),
      name_(std::move(name)),
      path_(core::join_path(folder_, name_)),
      origin_path_(path_ + std::string(ORIGIN_SUFFIX)) {}

void PartialFile::refuse_if_locked() const {
    if (platform_.is_locked(path_)) throw_busy("'" + path_ + "' is being written by another process");
}

std::optional<PartialOrigin> PartialFile::read_origin() const {
    if (platform_.file_kind(origin_path_) != platform::FileKind::file) return std::nullopt;
    try {
        return read_partial_origin(platform_.read_file(origin_path_, MAX_ORIGIN_FILE_BYTES));
    } catch (const PlatformError&) {
        // An unreadable origin counts as none, so the transfer starts from zero instead of
        // failing.
        return std::nullopt;
    }
}

std::optional<PartialFile::Held> PartialFile::open_held(std::optional<std::uint64_t> expected_size,
                                                        const std::atomic<bool>* cancel) {
    if (platform_.file_kind(path_) != platform::FileKind::file) return std::nullopt;
    refuse_if_locked();
    std::optional<PartialOrigin> origin = read_origin();
    if (!origin) return std::nullopt;
    platform::AppendedFile appended = platform_.open_for_append_beneath(folder_, name_);
    try {
        appended.file->lock_exclusively();
    } catch (const PlatformError& e) {
        // The lock may have been taken since refuse_if_locked looked, so this failure becomes busy
        // too, and the other writer's file stays in place.
        if (e.reason() == PlatformError::Reason::locked) throw_busy(e.what());
        throw;
    }
    const std::uint64_t have = appended.size;
    // A count equal to expected_size still passes: with 1000 of 1000 bytes held, the engine skips
    // the request and goes straight to the check.
    if (have == 0 || (expected_size && have > *expected_size)) return std::nullopt;  // closes, unlocks
    Held held{std::move(*origin), have, std::make_unique<StreamedDigestSink>(std::move(appended.file))};
    const std::unique_ptr<platform::InputFile> bytes = platform_.open_file_beneath(folder_, name_);
    if (!hash_held_bytes(*bytes, have, *held.sink, cancel)) return std::nullopt;
    return held;
}

std::unique_ptr<StreamedDigestSink> PartialFile::create(const std::optional<PartialOrigin>& origin) {
    // Tested before the removals, which could otherwise take away a file another process is
    // writing. The origin goes first: if the process stops right after, the bytes left behind have
    // no origin and open_held will not resume them.
    refuse_if_locked();
    remove_origin();
    platform_.remove_file_or_link(path_);
    std::unique_ptr<platform::OutputFile> file = platform_.create_new_file(path_);
    try {
        file->lock_exclusively();
        // The origin is written after the file is emptied and before a byte
        // goes in: whatever the file holds later belongs to it.
        if (origin) platform_.replace_file_atomically(origin_path_, format_partial_origin(*origin));
    } catch (...) {
        // A failed close is swallowed so that the throw below still passes on the first failure,
        // from the lock or the origin write.
        try {
            file->close();
        } catch (...) {
        }
        remove_quietly(platform_, path_);
        throw;
    }
    return std::make_unique<StreamedDigestSink>(std::move(file));
}

void PartialFile::remove_origin() noexcept { remove_quietly(platform_, origin_path_); }

void PartialFile::discard() noexcept {
    // Each removal swallows its own failure, so a stuck origin does not keep the partial file from
    // being removed.
    remove_origin();
    remove_quietly(platform_, path_);
}

}  // namespace velmora::transfer
