// The update download: the body streams into a new temporary file and a
// SHA-256 digest together (the streamed digest sink), progress goes to the
// observer through the progress meter, and the finished file must pass the
// download verifier before its path is returned.
#include <memory>
#include <optional>

#include "launcher/auto_updater.hpp"
#include "launcher/download_verifier.hpp"
#include "launcher/running_downloads.hpp"
#include "launcher/update_signature.hpp"
#include "net/http_client.hpp"
#include "transfer/progress_meter.hpp"
#include "transfer/streamed_digest.hpp"

namespace velmora::launcher {
namespace {

const char* const CANCELLED_TEXT = "İndirme kullanıcı tarafından iptal edildi.";
const char* const SIGNATURE_MISMATCH_TEXT = "İmza doğrulama hatası! (Ed25519)";

}  // namespace

net::Request AutoUpdater::download_request(const std::string& download_url, std::chrono::milliseconds read_timeout,
                                           const std::atomic<bool>* cancel_event) const {
    net::Request request;
    request.url = download_url;
    request.timeout = read_timeout;
    request.max_download_bytes = max_unannounced_download_;
    request.min_speed = speed_floor_;
    request.min_speed_window = speed_floor_window_;
    // The cancellation flag outlives the call, so it is lent to the request
    // without being owned: a raised flag ends a transfer that waits for data.
    if (cancel_event != nullptr) request.abort = net::AbortFlag(net::AbortFlag(), cancel_event);
    return request;
}

std::string AutoUpdater::download_update(const std::string& download_url, const std::string& expected_sha256,
                                         const ProgressCallback& progress_callback,
                                         const std::atomic<bool>* cancel_event,
                                         std::chrono::milliseconds read_timeout,
                                         const ReleaseSignature& release) const {
    // The name is taken from the clock now; the file is created when the
    // body starts, under the next free name if this one is taken. The folder
    // is the temporary one unless the replacement script could not name it.
    const std::string folder = update_download_folder();
    const std::uint64_t seconds = seconds_since_1970();
    std::string path;  // set once the file exists
    std::unique_ptr<transfer::StreamedDigestSink> sink;
    std::optional<RunningDownloadClaim> claim;  // the cache clean-up leaves the file alone meanwhile
    transfer::ProgressMeter meter(progress_callback);

    // Every failure after the file exists closes it, then removes it.
    auto discard = [&]() noexcept {
        if (sink) sink->abandon();
        sink.reset();
        if (path.empty()) return;
        try {
            platform_.remove_file_or_link(path);
        } catch (...) {
            // in use or protected: it stays as a leftover the clean-up knows
        }
    };
    auto create = [&] {
        CreatedFile created = create_leftover(LeftoverKind::update_download, folder, seconds);
        path = std::move(created.path);
        claim.emplace(path);
        sink = std::make_unique<transfer::StreamedDigestSink>(std::move(created.file));
    };

    net::DownloadSink body;
    body.on_response = [&](const net::ResponseHead& head) {
        meter.start(head.content_length.value_or(0));
        create();
    };
    body.on_chunk = [&](std::string_view chunk) {
        if (!sink) create();  // a client that skipped on_response
        // Pieces of at most 64 KiB, each preceded by the cancellation test,
        // so a piece in hand when the flag is set is never written.
        do {
            const std::string_view piece = chunk.substr(0, CHUNK_SIZE);
            chunk.remove_prefix(piece.size());
            if (cancel_event != nullptr && cancel_event->load())
                throw UpdateError(UpdateError::Kind::cancelled, CANCELLED_TEXT);
            if (piece.empty()) continue;
            sink->write(piece);
            meter.advance(sink->size());
        } while (!chunk.empty());
    };

    DownloadedFile file;
    try {
        net::download(download_request(download_url, read_timeout, cancel_event), body);
        if (!sink) create();  // an empty body still leaves its (empty) file to verify
        file.size = sink->size();
        file.sha256 = sink->finish();  // closes the file
        sink.reset();
        file.path = path;
    } catch (const UpdateError&) {
        discard();
        throw;
    } catch (const net::Aborted&) {
        discard();
        throw UpdateError(UpdateError::Kind::cancelled, CANCELLED_TEXT);
    } catch (const net::HttpError& e) {
        // A transfer cut short or refused leaves nothing behind.
        discard();
        throw UpdateError(UpdateError::Kind::transport, e.what());
    } catch (const platform::PlatformError& e) {
        discard();
        throw UpdateError(UpdateError::Kind::file, e.what());
    } catch (...) {
        discard();  // the observer's own failure passes through unchanged
        throw;
    }

    DownloadVerifier verifier(platform_, expected_sha256);
    // The publisher's signature, over the version and the digest of the
    // bytes received: after the digest check.
    if (!update_public_key_.empty())
        verifier.add_check([&](const DownloadedFile& received) -> std::optional<std::string> {
            if (verify_update_signature(update_public_key_, release.version, received.sha256, release.signature) !=
                SignatureCheck::valid)
                return SIGNATURE_MISMATCH_TEXT;
            return std::nullopt;
        });
    std::optional<std::string> failure;
    try {
        failure = verifier.first_failure(file);
    } catch (const platform::PlatformError& e) {
        discard();
        throw UpdateError(UpdateError::Kind::file, e.what());
    }
    if (failure) {
        discard();
        throw UpdateError(UpdateError::Kind::verification, *failure);
    }
    return path;
}

}  // namespace velmora::launcher
