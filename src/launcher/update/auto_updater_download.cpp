// The update download on the transfer engine: the body streams into a
// partial file in the download folder, keyed by the expected digest so that
// a cut download (also one of a launcher that was closed meanwhile) goes on
// where it stopped; progress goes to the observer through the progress
// meter; the whole file must pass the download verifier, and only then
// takes its update name.
#include <memory>
#include <optional>

#include "launcher/update/auto_updater.hpp"
#include "launcher/update/download_verifier.hpp"
#include "launcher/update/update_signature.hpp"
#include "transfer/file_transfer.hpp"
#include "transfer/progress_meter.hpp"

namespace velmora::launcher {
namespace {

const char* const CANCELLED_TEXT = "İndirme kullanıcı tarafından iptal edildi.";
const char* const SIGNATURE_MISMATCH_TEXT = "İmza doğrulama hatası! (Ed25519)";

UpdateError update_error(const transfer::TransferError& e) {
    using Kind = transfer::TransferError::Kind;
    switch (e.kind()) {
        case Kind::cancelled: return UpdateError(UpdateError::Kind::cancelled, CANCELLED_TEXT);
        case Kind::failed_check: return UpdateError(UpdateError::Kind::verification, e.what());
        case Kind::transport: return UpdateError(UpdateError::Kind::transport, e.what());
        case Kind::file:
        case Kind::busy: break;
    }
    return UpdateError(UpdateError::Kind::file, e.what());
}

}  // namespace

transfer::FileTransfer AutoUpdater::download_transfer(const std::string& download_url, const std::string& folder,
                                                      const std::string& expected_sha256, std::uint64_t seconds,
                                                      std::chrono::milliseconds read_timeout,
                                                      const std::atomic<bool>* cancel_event) const {
    transfer::FileTransfer job;
    job.url = download_url;
    job.folder = folder;
    job.partial_name = partial_download_name(app_name_, expected_sha256, seconds);
    job.resumable = is_resumable_key(expected_sha256);
    job.read_timeout = read_timeout;
    job.max_unannounced_bytes = max_unannounced_download_;
    job.min_speed = speed_floor_;
    job.min_speed_window = speed_floor_window_;
    // The cancellation flag outlives the call, so it is lent without being
    // owned: a raised flag ends a transfer that waits for data.
    job.cancel = cancel_event;
    return job;
}

std::string AutoUpdater::place_download(const std::string& verified, const std::string& folder,
                                        std::uint64_t seconds) const {
    // The update name is taken only now, exclusively (never through a link
    // planted at it), and the verified file renamed over the empty file.
    CreatedFile named = create_leftover(LeftoverKind::update_download, folder, seconds);
    try {
        named.file->close();
        platform_.rename_replacing(verified, named.path);
    } catch (const platform::PlatformError& e) {
        for (const std::string& path : {named.path, verified}) {
            try {
                platform_.remove_file_or_link(path);
            } catch (...) {
            }
        }
        throw UpdateError(UpdateError::Kind::file, e.what());
    }
    return named.path;
}

std::string AutoUpdater::download_update(const std::string& download_url, const std::string& expected_sha256,
                                         const ProgressCallback& progress_callback,
                                         const std::atomic<bool>* cancel_event,
                                         std::chrono::milliseconds read_timeout,
                                         const ReleaseSignature& release) const {
    // The folder is the temporary one unless the replacement script could
    // not name it; the update name's stamp is taken from the clock now.
    const std::string folder = update_download_folder();
    const std::uint64_t seconds = seconds_since_1970();
    transfer::FileTransfer job =
        download_transfer(download_url, folder, expected_sha256, seconds, read_timeout, cancel_event);

    DownloadVerifier verifier(platform_, expected_sha256);
    // The publisher's signature, over the version and the digest of the
    // bytes received: after the digest check.
    if (has_publisher_key(update_public_key_))
        verifier.add_check([&](const DownloadedFile& received) -> std::optional<std::string> {
            if (verify_update_signature(update_public_key_, release.version, received.sha256, release.signature) !=
                SignatureCheck::valid)
                return SIGNATURE_MISMATCH_TEXT;
            return std::nullopt;
        });
    job.check = [&](const transfer::ReceivedFile& file) {
        return verifier.first_failure(DownloadedFile{file.path, file.size, file.sha256});
    };

    transfer::ProgressMeter meter(progress_callback);
    transfer::TransferObserver observer;
    observer.on_start = [&](std::uint64_t total, std::uint64_t have) { meter.start(total, have); };
    observer.on_progress = [&](std::uint64_t done) { meter.advance(done); };
    transfer::TransferResult received;
    try {
        received = transfer::fetch_file(platform_, job, observer);
        meter.finish();  // the observer's last figures are the whole file's
    } catch (const transfer::TransferError& e) {
        throw update_error(e);
    }
    return place_download(received.path, folder, seconds);
}

}  // namespace velmora::launcher
