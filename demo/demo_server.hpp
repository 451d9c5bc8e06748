// The local demo backend: the web API and the REST tables on 127.0.0.1,
// served from JSON data files. The run command starts it as a program; tests
// start it in-process on a free port and can make it misbehave.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::demo {

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // raw, without the leading '?'
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;
};

// How one route misbehaves. A route is the request path, such as
// "/api/launcher/version", "/rest/v1/mod_packages" or "/Velmora_Launcher.exe".
struct Fault {
    enum class Kind {
        none,
        status,              // answer `status` with `body` and `content_type`
        stall,               // accept, then never answer (until the server stops)
        stall_mid_body,      // send headers and `cut_after` bytes of the normal body, then stall
        close_mid_body,      // send headers and `cut_after` bytes, then drop the connection
        no_content_length,   // normal body, chunked, without content-length
        longer_than_announced,  // content-length announces `cut_after` bytes, the whole body follows
        redirect,            // `status` (302 unless a 3xx) to `location`, with `body` if one is set
        redirect_loop,       // 302 to itself, forever
        gzip_encoded,        // normal body gzip-compressed, content-length of the compressed bytes
        trickle,             // normal body in pieces of `cut_after` bytes (at least 1), one every `interval`
    };
    Kind kind = Kind::none;
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::size_t cut_after = 0;
    std::string location;
    std::chrono::milliseconds interval{50};
};

// How set_file serves a file.
struct FileOptions {
    // Empty: a strong ETag that changes whenever the route's body is replaced.
    std::string etag;
    std::string last_modified = "Wed, 01 Jan 2025 12:00:00 GMT";
    // false: every request gets 200 and the whole body, Range or not.
    bool ranges = true;
    std::string content_type = "application/octet-stream";
};

// Data files may contain ${BASE_URL} (the server's own address),
// ${EXE_SHA256} (the digest of the served executable) and ${EXE_SIGNATURE}
// (the publisher's signature over the document's "version" and that digest,
// made with the key of set_update_secret_key; the empty text when there is
// none); all are filled in when served.
struct DemoOptions {
    // library.json, version.json, mod_packages.json, changelogs.json,
    // roadmap_items.json; and mod_files/, whose files are served at
    // /demo-dosyalar/{path beneath it} as set_file serves a file.
    std::string data_dir;
    std::string rest_key;        // REST reads without this apikey header get 401
    std::string executable_file; // served at /Velmora_Launcher.exe; empty: a built-in 1.5 MiB body starting with "MZ"
};

class DemoServer {
public:
    explicit DemoServer(DemoOptions options);
    ~DemoServer();  // stops
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Binds 127.0.0.1 on `port` (0: a free one), serves on a thread of its own,
    // and returns the port.
    int start(int port = 0);
    void stop();
    std::string base_url() const;  // "http://127.0.0.1:PORT"

    void set_fault(const std::string& route, Fault fault);
    void clear_faults();
    // Replaces the served executable with these bytes (may be large: it is
    // streamed from memory, not copied per request).
    void set_executable_body(std::shared_ptr<const std::string> body);
    // Serves `body` at `path` (GET) with Accept-Ranges, ETag and
    // Last-Modified. A single byte range ("bytes=a-", "bytes=a-b",
    // "bytes=-n") is answered 206 with Content-Range when If-Range is absent
    // or names the current ETag or date, and with 200 and the whole body
    // otherwise; a range that starts past the end gets 416. The launcher's
    // executable is served the same way.
    // Faults apply to the answer as sent, so close_mid_body cuts a 206 after
    // `cut_after` bytes of its part.
    void set_file(const std::string& path, std::shared_ptr<const std::string> body, FileOptions options = {});
    // Changes how a file (or, for "/Velmora_Launcher.exe", the executable) is
    // served without changing its body.
    void set_file_options(const std::string& path, FileOptions options);
    // The Ed25519 secret key (64 bytes) that signs ${EXE_SIGNATURE}; empty: none.
    void set_update_secret_key(std::string secret_key);
    // Replaces the JSON document served for a data file name ("version.json" ...).
    void set_document(const std::string& name, const std::string& json_text);

    // Bytes written to every connection since the start (heads included):
    // what went on the wire.
    std::uint64_t bytes_sent() const;

    std::vector<RecordedRequest> requests() const;
    void clear_requests();
    // Requests to `route` being answered now: from their arrival until the
    // reply has been sent, or the client has hung up on it (a trickle or a
    // stall notices within a few tens of milliseconds).
    std::size_t replies_under_way(const std::string& route) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::demo
