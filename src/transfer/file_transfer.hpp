// The one transfer engine: fetches one file over HTTP into a folder,
// resumably, and hands it over only once it has passed its check. The
// launcher's own update download and the mods' installer both use it.
//
// The bytes go to a partial file `{partial_name}` in the folder, never to
// the final name; beside it `{partial_name}.validator` keeps what they are
// part of (transfer/partial_origin.hpp). An attempt that finds a partial
// file with its origin first hashes the bytes held, then asks for the rest:
// "Range: bytes={have}-" with "If-Range: {validator}". The answer's body is
// appended only after a 206 whose Content-Range starts at {have} and runs to
// the end of the same size (net::resume_decision); a 200 replaces the
// partial file with its body from byte 0; any other answer (a changed
// validator, another size, 416) drops the partial file and asks again from
// zero, so old and new bytes never mix. Once the body is whole the file is
// checked: its size and SHA-256 against the expected ones, or the caller's
// own check. A file that fails is removed (one that was resumed is fetched
// once more from zero first); one that passes is renamed to its final name.
//
// What a failure leaves (TransferError::Kind):
//   transport   a cut, a time-out, the speed floor, an error status: the
//               partial file and its origin stay for the next attempt
//               (a file started without a validator cannot be resumed and
//               is removed)
//   cancelled   kept as a cut when keep_partial_on_cancel, else removed
//   failed_check, file (a local write failure), a body over its limit:
//               removed
//   busy        another open file holds the partial file's lock: untouched
// While it is written the partial file holds the advisory lock
// (OutputFile::lock_exclusively), so another launcher's clean-up leaves it
// alone.
//
// The request asks for the body as stored, carries no credential or other
// header of ours, and every text names the address without its query
// (hide_query): mod files come from signed, time-limited addresses. Runs on
// the caller's thread, a worker, never the interface thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "platform/platform.hpp"

namespace velmora::transfer {

// A whole file in its partial place, closed, with what was measured.
struct ReceivedFile {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
};

// Checks a whole file: nothing when it passes, else the failure's text. May
// throw PlatformError (the file cannot be read).
using FileCheck = std::function<std::optional<std::string>(const ReceivedFile&)>;

// Called on the transferring thread. on_start: the answer's head is in;
// `total` is the file's whole size (0: not announced) and `have` the bytes
// a resumed file holds already. on_progress: the bytes of the file held so
// far, after every piece.
struct TransferObserver {
    std::function<void(std::uint64_t total, std::uint64_t have)> on_start;
    std::function<void(std::uint64_t done)> on_progress;
};

struct FileTransfer {
    static constexpr std::size_t PIECE_SIZE = 65536;

    std::string url;
    std::string folder;        // exists; holds the partial file and its origin
    std::string partial_name;  // a plain file name in `folder`
    std::string final_name;    // empty: the checked file stays at partial_name
    std::optional<std::uint64_t> expected_size;
    std::string expected_sha256;  // lower case; empty: only `check` decides
    FileCheck check;              // when set, runs instead of the size and digest test
    bool resumable = true;        // false: no origin is kept; every failure removes the file
    bool keep_partial_on_cancel = false;

    std::chrono::milliseconds read_timeout{30000};
    std::uint64_t max_unannounced_bytes = net::MAX_DOWNLOAD_BYTES;
    std::uint64_t min_speed = net::Request{}.min_speed;
    std::chrono::seconds min_speed_window = net::Request{}.min_speed_window;
    // Lent, never owned: tested before every piece of 64 KiB, and ends a
    // transfer that waits for data at once.
    const std::atomic<bool>* cancel = nullptr;
};

class TransferError : public std::runtime_error {
public:
    enum class Kind { cancelled, transport, failed_check, file, busy };
    TransferError(Kind kind, const std::string& message, bool partial_kept = false, long status = 0,
                  net::HttpError::Kind http_kind = net::HttpError::Kind::transport)
        : std::runtime_error(message),
          kind_(kind),
          partial_kept_(partial_kept),
          status_(status),
          http_kind_(http_kind) {}
    Kind kind() const { return kind_; }
    // Bytes wait in the partial file for the next attempt.
    bool partial_kept() const { return partial_kept_; }
    long status() const { return status_; }                        // an error status; 0 otherwise
    net::HttpError::Kind http_kind() const { return http_kind_; }  // transport only

private:
    Kind kind_;
    bool partial_kept_;
    long status_;
    net::HttpError::Kind http_kind_;
};

struct TransferResult {
    std::string path;  // the final name's path (the partial one when no final name)
    std::uint64_t size = 0;
    std::string sha256;
    std::uint64_t resumed_from = 0;    // bytes that were there before this call and kept
    std::uint64_t bytes_received = 0;  // body bytes that came over the network in this call
};

// Fetches the file; throws TransferError.
TransferResult fetch_file(platform::Platform& platform, const FileTransfer& transfer,
                          const TransferObserver& observer = {});

// The bytes a resumable partial file holds (0 when there is none, or no
// origin beside it), as the next attempt would find them. Never throws.
std::uint64_t partial_bytes(const platform::FileSystem& files, std::string_view folder, std::string_view partial_name);

}  // namespace velmora::transfer
