#include "transfer/file_transfer.hpp"

#include "core/windows_path.hpp"
#include "net/resume.hpp"
#include "transfer/partial_file.hpp"

namespace velmora::transfer {
namespace {

using Kind = TransferError::Kind;

// Thrown out of the sink when the answer cannot continue the partial file:
// the attempt is dropped and the file fetched again from zero.
struct StartFromZero {};

std::optional<std::string> default_check(const FileTransfer& transfer, const ReceivedFile& file) {
    if (transfer.expected_size && file.size != *transfer.expected_size)
        return "size " + std::to_string(file.size) + " instead of " + std::to_string(*transfer.expected_size);
    if (!transfer.expected_sha256.empty() && file.sha256 != transfer.expected_sha256) return "SHA-256 mismatch";
    return std::nullopt;
}

class Fetch {
public:
    Fetch(platform::Platform& platform, const FileTransfer& transfer, const TransferObserver& observer)
        : platform_(platform),
          transfer_(transfer),
          observer_(observer),
          partial_(platform, transfer.folder, transfer.partial_name) {}

    TransferResult run() {
        bool from_zero = !transfer_.resumable;
        // At most: the resumed attempt, one from zero after an answer that
        // cannot continue it, one more after a resumed file failed its check.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt_once(from_zero)) return result_;
            from_zero = true;
        }
        partial_.discard();
        throw TransferError(Kind::transport, "The server kept sending another file (" + shown_url() + ")");
    }

private:
    std::string shown_url() const {
        const std::size_t query = transfer_.url.find_first_of("?#");
        return query == std::string::npos ? transfer_.url : transfer_.url.substr(0, query) + "?[hidden]";
    }

    net::Request request() const {
        net::Request request;
        request.url = transfer_.url;
        request.timeout = transfer_.read_timeout;
        request.max_download_bytes = transfer_.max_unannounced_bytes;
        request.min_speed = transfer_.min_speed;
        request.min_speed_window = transfer_.min_speed_window;
        request.accept_compressed = false;
        request.hide_query = true;
        if (transfer_.cancel != nullptr) request.abort = net::AbortFlag(net::AbortFlag(), transfer_.cancel);
        if (have_ > 0) request.range = net::RangeFrom{have_, origin_.validator};
        return request;
    }

    // One request; false when the file must be fetched again from zero.
    bool attempt_once(bool from_zero) {
        sink_.reset();
        have_ = 0;
        kept_origin_ = false;
        result_.resumed_from = 0;
        // Bytes not worth resuming stay until the answer's head is in, and
        // go before its first byte is written (PartialFile::create).
        if (!from_zero) resume_held();
        try {
            if (!transfer_.expected_size || have_ < *transfer_.expected_size) receive();
            if (!sink_) sink_ = partial_.create(std::nullopt);  // an empty body still gets its file
            return finish();
        } catch (const StartFromZero&) {
            drop();
            return false;
        } catch (...) {
            if (range_refused()) {
                drop();
                return false;
            }
            fail();  // rethrows, translated
        }
    }

    // Whether the failure in flight is a 416 to a range request: the held
    // bytes are more than the file has now.
    bool range_refused() const {
        try {
            throw;
        } catch (const net::HttpError& e) {
            return have_ > 0 && e.kind() == net::HttpError::Kind::status && e.status() == 416;
        } catch (...) {
            return false;
        }
    }

    void resume_held() {
        std::optional<PartialFile::Held> held;
        try {
            held = partial_.open_held(transfer_.expected_size, transfer_.cancel);
        } catch (const TransferError& e) {
            if (e.kind() == Kind::cancelled && !transfer_.keep_partial_on_cancel) partial_.discard();
            throw;
        } catch (const platform::PlatformError& e) {
            partial_.discard();
            throw TransferError(Kind::file, e.what());
        }
        if (!held) return;
        origin_ = std::move(held->origin);
        have_ = held->have;
        sink_ = std::move(held->sink);
        result_.resumed_from = have_;
    }

    void receive() {
        net::DownloadSink body;
        body.on_response = [this](const net::ResponseHead& head) { on_response(head); };
        body.on_chunk = [this](std::string_view chunk) { on_chunk(chunk); };
        net::download(request(), body);
    }

    void on_response(const net::ResponseHead& head) {
        if (have_ > 0) {
            const std::optional<std::uint64_t> size = transfer_.expected_size ? transfer_.expected_size
                                                                              : origin_.complete;
            switch (net::resume_decision({have_, origin_.validator, size}, head)) {
                case net::ResumeAction::append:
                    if (observer_.on_start) observer_.on_start(*head.content_range->complete, have_);
                    return;
                case net::ResumeAction::replace: break;  // the whole file follows: from byte 0
                case net::ResumeAction::restart: throw StartFromZero{};
            }
            sink_.reset();  // closes the held file
            have_ = 0;
            result_.resumed_from = 0;
        } else if (head.status == 206) {
            throw StartFromZero{};  // a part that was not asked for
        }
        const bool as_stored = !head.content_encoding;
        if (transfer_.expected_size && as_stored && head.content_length &&
            *head.content_length != *transfer_.expected_size)
            throw TransferError(Kind::failed_check, "announced size " + std::to_string(*head.content_length) +
                                                        " instead of " + std::to_string(*transfer_.expected_size));
        std::optional<PartialOrigin> origin;
        const std::string validator = net::resume_validator(head);
        if (transfer_.resumable && as_stored && is_keepable_validator(validator))
            origin = PartialOrigin{validator, head.content_length};
        sink_ = partial_.create(origin);
        kept_origin_ = origin.has_value();
        if (observer_.on_start) observer_.on_start(head.content_length.value_or(0), 0);
    }

    void on_chunk(std::string_view chunk) {
        if (!sink_) sink_ = partial_.create(std::nullopt);  // a client that skipped on_response
        do {
            const std::string_view piece = chunk.substr(0, FileTransfer::PIECE_SIZE);
            chunk.remove_prefix(piece.size());
            // Tested before every piece, so a piece in hand when the flag
            // is raised is never written.
            if (transfer_.cancel != nullptr && transfer_.cancel->load())
                throw TransferError(Kind::cancelled, "Transfer cancelled");
            if (piece.empty()) continue;
            if (transfer_.expected_size && sink_->size() + piece.size() > *transfer_.expected_size)
                throw TransferError(Kind::failed_check,
                                    "more than " + std::to_string(*transfer_.expected_size) + " bytes");
            sink_->write(piece);
            result_.bytes_received += piece.size();
            if (observer_.on_progress) observer_.on_progress(sink_->size());
        } while (!chunk.empty());
    }

    // Checks the whole file and puts it in place; false when a resumed file
    // failed and is to be fetched again from zero.
    bool finish() {
        const ReceivedFile file{partial_.path(), sink_->size(), sink_->finish()};  // closes, unlocks
        sink_.reset();
        const std::optional<std::string> failure = transfer_.check ? transfer_.check(file)
                                                                   : default_check(transfer_, file);
        if (failure) {
            partial_.discard();
            if (result_.resumed_from > 0 && !retried_) {
                retried_ = true;
                return false;
            }
            throw TransferError(Kind::failed_check, *failure);
        }
        partial_.remove_origin();
        result_.path = file.path;
        if (!transfer_.final_name.empty()) {
            result_.path = core::join_path(transfer_.folder, transfer_.final_name);
            platform_.rename_replacing(file.path, result_.path);
        }
        result_.size = file.size;
        result_.sha256 = file.sha256;
        return true;
    }

    void drop() noexcept {
        if (sink_) sink_->abandon();
        sink_.reset();
        partial_.discard();
    }

    // Closes the file, keeps or removes it as the failure says, and throws
    // the failure as a TransferError.
    [[noreturn]] void fail() {
        const bool resumable = transfer_.resumable && (kept_origin_ || have_ > 0);
        // Every byte received goes to the file: if it is kept, the next
        // attempt asks for less. What it is not kept for is removed below.
        if (sink_) sink_->keep();
        sink_.reset();
        try {
            throw;
        } catch (const TransferError& e) {
            const bool keep = e.kind() == Kind::busy ||
                              (e.kind() == Kind::cancelled && transfer_.keep_partial_on_cancel && resumable);
            if (e.kind() != Kind::busy && !keep) partial_.discard();
            throw TransferError(e.kind(), e.what(), keep, e.status(), e.http_kind());
        } catch (const net::Aborted& e) {
            const bool keep = transfer_.keep_partial_on_cancel && resumable;
            if (!keep) partial_.discard();
            throw TransferError(Kind::cancelled, e.what(), keep);
        } catch (const net::HttpError& e) {
            const bool keep = resumable && e.kind() != net::HttpError::Kind::too_large;
            if (!keep) partial_.discard();
            throw TransferError(Kind::transport, e.what(), keep, e.status(), e.kind());
        } catch (const platform::PlatformError& e) {
            partial_.discard();
            throw TransferError(Kind::file, e.what());
        } catch (...) {
            partial_.discard();  // the observer's own failure passes through unchanged
            throw;
        }
    }

    platform::Platform& platform_;
    const FileTransfer& transfer_;
    const TransferObserver& observer_;
    PartialFile partial_;
    std::unique_ptr<StreamedDigestSink> sink_;
    PartialOrigin origin_;      // of the held bytes, when resumed
    std::uint64_t have_ = 0;    // bytes held before this request
    bool kept_origin_ = false;  // this request's answer left an origin beside the file
    bool retried_ = false;
    TransferResult result_;
};

}  // namespace

TransferResult fetch_file(platform::Platform& platform, const FileTransfer& transfer,
                          const TransferObserver& observer) {
    return Fetch(platform, transfer, observer).run();
}

std::uint64_t partial_bytes(const platform::FileSystem& files, std::string_view folder, std::string_view partial_name) {
    try {
        const std::string path = core::join_path(folder, partial_name);
        if (files.file_kind(path + std::string(ORIGIN_SUFFIX)) != platform::FileKind::file) return 0;
        if (!read_partial_origin(files.read_file(path + std::string(ORIGIN_SUFFIX), MAX_ORIGIN_FILE_BYTES))) return 0;
        if (files.file_kind(path) != platform::FileKind::file) return 0;
        return files.open_file_beneath(folder, partial_name)->size();
    } catch (...) {
        return 0;
    }
}

}  // namespace velmora::transfer
