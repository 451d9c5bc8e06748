// HTTP over libcurl. Every call is one attempt on a fresh connection; the
// time-out limits connecting and each wait for data, not the whole exchange.
// Redirects are followed (http and https only, bounded count), each hop on
// a connection of its own under the same time-out, and the server's
// certificate is always verified. Credentials go only to the request's own
// origin: once a redirect leads to another scheme, host or port, the rest of
// the chain is sent without them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
// redirects, a redirect that is not http or https, malformed address, or (for
// downloads) an error status.
// what() is the text shown to the user or written in diagnostic lines.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives a streamed download. on_response runs once, before any chunk, for
// the final response; chunks are at most 64 KiB (several of them usually
// come from one larger read). An exception thrown by either aborts the
// transfer and reaches the caller of download().
struct DownloadSink {
    std::function<void(long status, std::optional<std::uint64_t> content_length)> on_response;
    std::function<void(std::string_view chunk)> on_chunk;
};

// Sends the request and returns the final response whatever its status.
// Throws HttpError on transport failures.
Response send(const Request& request);

// Streams the body of a GET to the sink. A final status of 400 or above
// throws HttpError before any chunk is delivered (on_response is not called).
void download(const Request& request, const DownloadSink& sink);

// libcurl's (and its TLS library's) global set-up, done once per process.
// send() and download() call it themselves, so the process pays for it only
// when it first goes to the network (the launcher's first fetch, on a worker
// thread, after the window is shown); calling it earlier does no harm.
void global_init();

}  // namespace velmora::net
