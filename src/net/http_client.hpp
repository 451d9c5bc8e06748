// HTTP over libcurl. Every call is one attempt on a fresh connection. Three
// clocks bound it: the time-out limits connecting and each wait for data; a
// deadline limits the exchange as a whole (send() always has one, twice the
// time-out unless set); a download also ends when its average speed stays
// under a floor for a window of time, so a slow but moving transfer goes on
// and a dripping one ends. A raised abort flag ends any transfer within a few
// tens of milliseconds, whatever the server does, and the call throws
// Aborted. Redirects are followed (http and https only, bounded count), each
// hop on a connection of its own under the same time-out and deadline, and
// the server's certificate is always verified. Credentials go only to the
// request's own origin: once a redirect leads to another scheme, host or
// port, the rest of the chain is sent without them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher_version.hpp"

namespace velmora::net {

// Sent as the User-Agent of every request.
inline constexpr const char* USER_AGENT = "VelmoraLauncher/" VELMORA_VERSION_NUMBER;

struct Header {
    std::string name;
    std::string value;
};
using Headers = std::vector<Header>;

// Raised by another thread (the interface thread, when a view is left or the
// window closes); the transfer that carries it then ends promptly.
using AbortFlag = std::shared_ptr<const std::atomic<bool>>;

// Asks for the rest of a partial body: "Range: bytes={have}-", with
// "If-Range: {validator}" when the validator is not empty (an ETag as
// received, quotes included, or a Last-Modified date). The answer may still
// be the whole body; resume_decision() (net/resume.hpp) says what to do
// with it.
struct RangeFrom {
    std::uint64_t have = 0;
    std::string validator;
};

// The most bytes a download takes by default (512 MiB).
inline constexpr std::uint64_t MAX_DOWNLOAD_BYTES = std::uint64_t{512} << 20;

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;                  // sent in this order, after the client's defaults
    // Names of further headers that carry a credential (case-insensitive).
    // Authorization, Proxy-Authorization, Cookie and apikey always do.
    std::vector<std::string> credential_headers;
    std::optional<std::string> body;  // POST body, sent as given
    std::chrono::milliseconds timeout{30000};
    // The whole exchange, redirects included. send() uses twice `timeout`
    // when none is set; download() has none unless set (its bound is the
    // speed floor below).
    std::optional<std::chrono::milliseconds> deadline;
    // download() only: ends the transfer with HttpError(Kind::too_slow) once
    // the average speed has stayed below `min_speed` bytes a second for
    // `min_speed_window` (libcurl's low-speed limit). 0 turns it off.
    std::uint64_t min_speed = 2048;
    std::chrono::seconds min_speed_window{30};
    // Once raised, the transfer ends and the call throws Aborted. Tested
    // before the first byte is sent, between hops and every few tens of
    // milliseconds while waiting.
    AbortFlag abort;
    // Ask for the rest of a partial body (sent on every hop of a redirect).
    std::optional<RangeFrom> range;
    // false asks for the body as stored ("Accept-Encoding: identity"), which
    // a resumable transfer needs, since byte ranges count the bytes as sent;
    // a range request always asks so. A server may encode the body anyway
    // (ResponseHead::content_encoding tells); it is still decoded.
    bool accept_compressed = true;
    // Error texts name the address without its query ("?[hidden]" instead):
    // a signed, time-limited download address must not reach a message box
    // or a diagnostic line.
    bool hide_query = false;
    // send() refuses bodies larger than this (a broken or hostile server must
    // not exhaust memory).
    std::size_t max_body_bytes = 32u << 20;
    // download() stops with an HttpError once the body outgrows the length
    // the server announced, or this many bytes when it announced none or
    // sent the body content-encoded (the decoded bytes count), so that an
    // endless body cannot fill the disk.
    std::uint64_t max_download_bytes = MAX_DOWNLOAD_BYTES;
};

struct Response {
    long status = 0;
    Headers headers;  // of the final response
    std::string body;
    std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// A transport failure: connection, name resolution, TLS, time-out, too many
// redirects, a redirect that is not http or https, malformed address, a body
// over its limit, or (for downloads) an error status or a speed under the
// floor. what() is the text shown to the user or written in diagnostic lines:
// the client's own (English) text, naming the address, except for the speed
// floor, whose text is Turkish and meant for the user.
class HttpError : public std::runtime_error {
public:
    enum class Kind {
        transport,  // connection, name, TLS, redirects, address, a cut body
        timed_out,  // the time-out or the deadline
        status,     // download(): a final status of 400 or above (status())
        too_large,  // a body over its limit
        too_slow,   // download(): under the speed floor
        aborted,    // the abort flag (thrown as Aborted)
    };
    explicit HttpError(const std::string& message, Kind kind = Kind::transport, long status = 0)
        : std::runtime_error(message), kind_(kind), status_(status) {}
    Kind kind() const { return kind_; }
    long status() const { return status_; }  // Kind::status only; 0 otherwise

private:
    Kind kind_;
    long status_;
};

// The abort flag was raised: the caller asked for the end, nothing failed.
// Derived from HttpError so that code catching every transport failure still
// ends its work; catch it first where an abort must be told apart.
class Aborted : public HttpError {
public:
    explicit Aborted(const std::string& url) : HttpError("Transfer aborted (" + url + ")", Kind::aborted) {}
};

// A parsed "Content-Range: bytes {first}-{last}/{complete}" ("*" for an
// unknown complete length); see parse_content_range in net/resume.hpp.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> complete;
    bool operator==(const ContentRange&) const = default;
};

// The head of a download's final response: what a transfer needs to decide
// whether the body continues a partial file.
struct ResponseHead {
    long status = 0;
    // The announced length of the body as sent (of this part, for a 206).
    std::optional<std::uint64_t> content_length;
    // Present only when the header is there and well formed.
    std::optional<ContentRange> content_range;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::optional<std::string> content_encoding;  // absent: the body as stored
};

// Receives a streamed download. on_response runs once, before any chunk, for
// the final response; chunks are at most 64 KiB (several of them usually
// come from one larger read). An exception thrown by either aborts the
// transfer and reaches the caller of download().
struct DownloadSink {
    std::function<void(const ResponseHead& head)> on_response;
    std::function<void(std::string_view chunk)> on_chunk;
};

// Sends the request and returns the final response whatever its status.
// Throws HttpError on transport failures, Aborted when the flag is raised.
Response send(const Request& request);

// Streams the body of a GET to the sink. A final status of 400 or above
// throws HttpError (Kind::status) before any chunk is delivered (on_response
// is not called). Throws Aborted when the flag is raised.
void download(const Request& request, const DownloadSink& sink);

// libcurl's (and its TLS library's) global set-up, done once per process.
// send() and download() call it themselves, so the process pays for it only
// when it first goes to the network (the launcher's first fetch, on a worker
// thread, after the window is shown); calling it earlier does no harm.
void global_init();

}  // namespace velmora::net
