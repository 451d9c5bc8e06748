// The update download: streamed to a temporary file and into a SHA-256
// digest together, then verified by size, signature and digest.
#include <algorithm>
#include <cmath>
#include <memory>

#include "launcher/auto_updater.hpp"
#include "net/http_client.hpp"
#include "launcher/update_signature.hpp"
#include "platform/sha256.hpp"

namespace velmora::launcher {
namespace {

using Clock = std::chrono::steady_clock;

const char* const CANCELLED_TEXT = "İndirme kullanıcı tarafından iptal edildi.";
const char* const TOO_SMALL_TEXT = "İndirilen dosya boyutu beklenenden küçük: ";
const char* const NOT_EXECUTABLE_TEXT = "İndirilen dosya geçerli bir Windows .exe dosyası değil.";
const char* const DIGEST_MISMATCH_TEXT = "Bütünlük doğrulama hatası! (SHA-256 Uyuşmazlığı)";
const char* const SIGNATURE_MISMATCH_TEXT = "İmza doğrulama hatası! (Ed25519)";
constexpr double MAX_ETA = 9.0e18;  // seconds; below 2^63

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Closes the file, swallowing a failure to close: used on paths that are
// already failing with an error of their own.
void close_quietly(std::unique_ptr<platform::OutputFile>& file) noexcept {
    if (!file) return;
    try {
        file->close();
    } catch (...) {
    }
    file.reset();
}

}  // namespace

std::string AutoUpdater::download_update(const std::string& download_url, const std::string& expected_sha256,
                                         const ProgressCallback& progress_callback,
                                         const std::atomic<bool>* cancel_event,
                                         std::chrono::milliseconds read_timeout,
                                         const ReleaseSignature& release) const {
    const std::string path = temp_file_path("_update_", ".exe", update_download_folder());

    std::unique_ptr<platform::OutputFile> file;
    platform::Sha256 digest;
    std::uint64_t total_size = 0;
    std::uint64_t downloaded = 0;
    Clock::time_point start_time{};
    std::optional<Clock::time_point> last_callback_time;  // none yet: the first chunk always reports

    auto fail_and_delete = [&](UpdateError::Kind kind, const std::string& message) {
        close_quietly(file);
        platform_.remove_file(path);
        throw UpdateError(kind, message);
    };

    auto take_piece = [&](std::string_view piece) {
        if (cancel_event != nullptr && cancel_event->load()) fail_and_delete(UpdateError::Kind::cancelled, CANCELLED_TEXT);
        if (piece.empty()) return;
        file->write(piece);
        digest.update(piece);
        downloaded += piece.size();

        const Clock::time_point now = Clock::now();
        if (progress_callback && (!last_callback_time || now - *last_callback_time > PROGRESS_INTERVAL)) {
            last_callback_time = now;
            const double elapsed = std::chrono::duration<double>(now - start_time).count();
            const double speed = static_cast<double>(downloaded) / std::max(0.001, elapsed);
            // Held below 2^63 seconds: an announced length near the largest
            // one, at under a byte a second, would not fit the result.
            const double left =
                total_size > 0
                    ? (static_cast<double>(total_size) - static_cast<double>(downloaded)) / std::max(1.0, speed)
                    : 0.0;
            const std::int64_t eta_sec = static_cast<std::int64_t>(std::trunc(std::clamp(left, -MAX_ETA, MAX_ETA)));
            progress_callback(downloaded, total_size, speed, eta_sec);
        }
    };

    net::DownloadSink sink;
    sink.on_response = [&](long, std::optional<std::uint64_t> content_length) {
        total_size = content_length.value_or(0);
        downloaded = 0;
        start_time = Clock::now();
        file = platform_.create_file(path);
    };
    sink.on_chunk = [&](std::string_view chunk) {
        if (!file) file = platform_.create_file(path);  // a client that skipped on_response
        // Pieces of at most 64 KiB, each preceded by the cancellation test.
        do {
            const std::string_view piece = chunk.substr(0, CHUNK_SIZE);
            take_piece(piece);
            chunk.remove_prefix(piece.size());
        } while (!chunk.empty());
    };

    net::Request request;
    request.url = download_url;
    request.timeout = read_timeout;
    try {
        net::download(request, sink);
        if (file) file->close();
        file.reset();
    } catch (const UpdateError&) {
        close_quietly(file);
        throw;
    } catch (const net::HttpError& e) {
        // A transfer cut short keeps its partial file (closed).
        close_quietly(file);
        throw UpdateError(UpdateError::Kind::transport, e.what());
    } catch (const platform::PlatformError& e) {
        close_quietly(file);
        throw UpdateError(UpdateError::Kind::file, e.what());
    } catch (...) {
        close_quietly(file);  // the observer's own failure passes through unchanged
        throw;
    }

    if (downloaded < MINIMUM_EXECUTABLE_SIZE)
        fail_and_delete(UpdateError::Kind::verification, TOO_SMALL_TEXT + std::to_string(downloaded) + " byte");

    std::string signature;
    try {
        signature = platform_.read_file_prefix(path, 2);
    } catch (const platform::PlatformError& e) {
        throw UpdateError(UpdateError::Kind::file, e.what());
    }
    if (signature != "MZ") fail_and_delete(UpdateError::Kind::verification, NOT_EXECUTABLE_TEXT);

    const std::string expected = ascii_lower(expected_sha256);
    const std::string computed = digest.hex_digest();
    if (expected.empty() || computed != expected)
        fail_and_delete(UpdateError::Kind::verification, DIGEST_MISMATCH_TEXT);
    // The publisher's signature, over the digest of the bytes received.
    if (!update_public_key_.empty() &&
        verify_update_signature(update_public_key_, release.version, computed, release.signature) !=
            SignatureCheck::valid)
        fail_and_delete(UpdateError::Kind::verification, SIGNATURE_MISMATCH_TEXT);
    return path;
}

}  // namespace velmora::launcher
