#include "demo_server.hpp"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/bounded_json.hpp"
#include "demo_pages.hpp"
#include "launcher/update/update_signature.hpp"
#include "loopback_server.hpp"
#include "rest_query.hpp"

namespace velmora::demo {

namespace {

// The most that one sink write carries, and the most that send() hands over in one provider call.
constexpr std::size_t PIECE = 64 * 1024;
constexpr std::size_t INLINE_LIMIT = 1 << 20;  // larger bodies are streamed
constexpr const char* JSON_TYPE = "application/json; charset=utf-8";
constexpr const char* HTML_TYPE = "text/html; charset=utf-8";
constexpr const char* EXE_TYPE = "application/vnd.microsoft.portable-executable";
constexpr const char* REST_PREFIX = "/rest/v1/";
constexpr const char* EXE_PATH = "/Velmora_Launcher.exe";

using Body = std::shared_ptr<const std::string>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// An answer before it is turned into an httplib response. The faults need this step in between,
// because they cut or repack a body that normal_reply has already chosen.
struct Reply {
    int status = 200;
    std::string content_type = JSON_TYPE;
    Body body = std::make_shared<const std::string>();
    HeaderList headers;
    // The part of `body` sent: [offset, offset + size) (a byte range).
    std::size_t offset = 0;
    // Without a value the part runs to the end of the body: offset 200 in a body of 1000 bytes
    // gives a size of 800.
    std::optional<std::size_t> length;

    std::size_t size() const { return length ? *length : body->size() - offset; }
    // The view points into `body`, so it must not outlive the last owner of that string.
    std::string_view part() const { return std::string_view(*body).substr(offset, size()); }
};

Reply text_reply(int status, std::string content_type, std::string text) {
    Reply reply;
    reply.status = status;
    reply.content_type = std::move(content_type);
    reply.body = std::make_shared<const std::string>(std::move(text));
    return reply;
}

// A file served with validators and byte ranges.
struct ServedFile {
    Body body;
    FileOptions options;
    std::uint64_t generation = 0;  // changes with the body: the default ETag

    // A tag given in the options wins. Otherwise generation 3 with 1000 bytes gives "v3-1000",
    // quotes included, so a new body of the same length still gets a new tag.
    std::string etag() const {
        if (!options.etag.empty()) return options.etag;
        return "\"v" + std::to_string(generation) + "-" + std::to_string(body->size()) + "\"";
    }
};

// The first byte and the length of the one range `value` asks of a body of
// `size` bytes; nullopt when it asks for none this server serves (several
// ranges, or a form httplib does not read).
std::optional<std::pair<std::size_t, std::size_t>> asked_range(const std::string& value, std::size_t size) {
    httplib::Ranges ranges;
    if (!httplib::detail::parse_range_header(value, ranges) || ranges.size() != 1) return std::nullopt;
    const auto [first, last] = ranges.front();
    // httplib reports a missing first position as -1. For 1000 bytes "bytes=-300" gives (700,
    // 300), and a count above the size is cut to the whole body.
    if (first < 0) {  // "bytes=-n": the last n bytes
        const auto length = std::min(static_cast<std::size_t>(last), size);
        return std::make_pair(size - length, length);
    }
    const auto from = static_cast<std::size_t>(first);
    // Length 0 is the mark that file_reply turns into a 416. This return also covers an empty
    // body, so `size - 1` below cannot wrap around.
    if (from >= size) return std::make_pair(from, std::size_t{0});  // unsatisfiable
    // A missing or too large end means the last byte: with 1000 bytes both "900-" and "900-5000"
    // give end 999 and so (900, 100). The end is inclusive, hence the + 1.
    const std::size_t end = last < 0 ? size - 1 : std::min(static_cast<std::size_t>(last), size - 1);
    return std::make_pair(from, end - from + 1);
}

// The answer to a GET of a served file, ranges and If-Range included.
Reply file_reply(const httplib::Request& request, const ServedFile& file) {
    Reply reply;
    reply.content_type = file.options.content_type;
    reply.body = file.body;
    const std::string etag = file.etag();
    if (file.options.ranges) reply.headers.emplace_back("Accept-Ranges", "bytes");
    reply.headers.emplace_back("ETag", etag);
    reply.headers.emplace_back("Last-Modified", file.options.last_modified);
    // From here on, returning `reply` unchanged means a 200 with the whole body, since offset and
    // length are still unset.
    if (!file.options.ranges || !request.has_header("Range")) return reply;
    // The client already holds a piece of the version it names. If that version is gone, a range
    // of the new body would be joined to bytes of the old one, so the whole body is sent. Either
    // the ETag or the date may serve as the validator.
    if (request.has_header("If-Range")) {
        const std::string validator = request.get_header_value("If-Range");
        if (validator != etag && validator != file.options.last_modified) return reply;  // changed: all of it
    }
    const std::size_t size = file.body->size();
    const auto range = asked_range(request.get_header_value("Range"), size);
    // A Range header that cannot be served is ignored, not refused.
    if (!range) return reply;
    if (range->second == 0) {
        // A fresh reply, so the ETag and the other file headers gathered above are not sent with
        // the refusal.
        Reply refused = text_reply(416, "text/plain", "");
        refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return refused;
    }
    reply.status = 206;
    reply.offset = range->first;
    reply.length = range->second;
    // The last position is inclusive: first byte 900 and length 100 of 1000 bytes give "bytes
    // 900-999/1000".
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                    std::to_string(range->first + range->second - 1) + "/" +
                                                    std::to_string(size));
    return reply;
}


Reply json_reply(int status, const nlohmann::json& value) { return text_reply(status, JSON_TYPE, value.dump()); }

Reply json_error(int status, const std::string& message) { return json_reply(status, {{"error", message}}); }

// Binary mode keeps the bytes unchanged, which the digests and ETags depend on. A file that cannot
// be opened throws, while an empty one gives an empty string.
std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two letters and 58 zero bytes make a 60-byte head. The sentence is then repeated until 1.5 MiB
// is reached, so the size may pass that mark by less than one sentence.
Body builtin_executable() {
    std::string body = "MZ";
    body += std::string(58, '\0');
    while (body.size() < 1536 * 1024) body += "Velmora demo launcher build. This is not a real program.\n";
    return std::make_shared<const std::string>(std::move(body));
}

std::string gzip(const std::string& data) {
    z_stream stream{};
    // 15 asks for the largest window, and the added 16 makes zlib write a gzip header and trailer
    // instead of its own.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib initialisation failed");
    std::string out;
    // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH has room to
    // complete. The string is cut to the real length afterwards.
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Freed before the result is checked, so that the throw does not leak zlib's state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib compression failed");
    return out;
}

std::string sha256_hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, in lower case: the byte 0xAF becomes "af".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

void replace_all(std::string& text, std::string_view token, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contains the token is not
    // expanded again and the loop ends.
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

// Writes body[from, to) to the sink in pieces; false when the peer is gone.
bool write_range(httplib::DataSink& sink, const std::string& body, std::size_t from, std::size_t to) {
    // An empty range writes nothing and counts as success. A range of 150000 bytes goes out as
    // 65536, 65536 and 18928.
    for (std::size_t at = from; at < to; at += PIECE) {
        if (!sink.write(body.data() + at, std::min(PIECE, to - at))) return false;
    }
    return true;
}

}  // namespace

// The server's whole state, kept apart from the public class. Worker threads reach it through the
// reference that the handler in start() captures, so it has to outlive them.
struct DemoServer::Impl {
    DemoOptions options;
    std::atomic<bool> stopping{false};
    std::atomic<bool> listen_ended{false};
    // The LoopbackServer gets a pointer to this counter. start() does not reset it, so it runs on
    // over a restart.
    std::atomic<std::uint64_t> bytes_sent{0};
    std::unique_ptr<LoopbackServer> server;
    std::thread thread;
    int port = 0;

    // Guards the maps, bodies, options of files, key and records below. `port` and `options` are
    // outside it: they are set before the listening thread starts and stay unchanged while it
    // runs.
    mutable std::mutex mutex;
    // Notified by stop(), and waited on by pause() and stall() together with `mutex`.
    std::condition_variable released;
    std::map<std::string, Fault> faults;
    std::map<std::string, std::string> documents;
    Body executable;
    std::string executable_sha256;  // computed on first use
    FileOptions executable_options;
    std::uint64_t executable_generation = 0;
    std::map<std::string, ServedFile> files;  // by path
    // One counter serves the executable and the other files, so no two bodies set through the
    // setters share a generation.
    std::uint64_t generations = 0;           // bodies set so far
    std::string update_secret_key;  // signs ${EXE_SIGNATURE}; empty: none
    std::vector<RecordedRequest> requests;
    std::map<std::string, std::size_t> under_way;  // by route

    void handle(const httplib::Request& request, httplib::Response& response);
    Reply normal_reply(const httplib::Request& request, const std::string& path, const std::string& query);
    std::optional<ServedFile> served_file(const std::string& path);
    Reply rest_reply(const httplib::Request& request, const std::string& path, const std::string& query);
    std::optional<std::string> document(const std::string& name);
    void send(const Reply& reply, httplib::Response& response);
    void send_with_fault(const Fault& fault, const Reply& reply, httplib::Response& response);
    // Blocks until the server stops or the client hangs up.
    void stall();
    // Waits `interval`; false once the server stops or the client hangs up.
    bool pause(std::chrono::milliseconds interval);
};

namespace {

// Counts one request of a route as under way for as long as it lives.
class UnderWay {
public:
    // Keeps references to the mutex and the map, so it must not outlive the Impl that owns them.
    UnderWay(std::mutex& mutex, std::map<std::string, std::size_t>& counts, std::string route)
        : mutex_(mutex), counts_(counts), route_(std::move(route)) {
        const std::lock_guard lock(mutex_);
        ++counts_[route_];
    }
    // Takes the mutex, so the last owner must not let go of this object while holding that same
    // lock, or the thread would block itself. The route's entry stays in the map at 0.
    ~UnderWay() {
        const std::lock_guard lock(mutex_);
        --counts_[route_];
    }
    // A copy would lower the count twice for one request.
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;

private:
    std::mutex& mutex_;
    std::map<std::string, std::size_t>& counts_;
    std::string route_;
};

}  // namespace

bool DemoServer::Impl::pause(std::chrono::milliseconds interval) {
    // May be null; then only the server's stop can end the wait early.
    ConnectionStream* stream = LoopbackServer::current_stream();
    const auto until = std::chrono::steady_clock::now() + interval;
    std::unique_lock lock(mutex);
    while (!stopping.load()) {
        if (stream && stream->peer_gone()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        // Nothing signals that a client has hung up, so the wait is cut into steps of at most 20
        // ms and the connection is looked at between them. An interval of 50 ms becomes about 20,
        // 20 and 10. The mutex is released during each wait.
        released.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
    return false;
}

std::optional<std::string> DemoServer::Impl::document(const std::string& name) {
    std::unique_lock lock(mutex);
    auto it = documents.find(name);
    if (it == documents.end()) return std::nullopt;
    // A copy, so the stored text keeps its tokens. They are filled in anew for each request and
    // follow a changed port, executable or key.
    std::string text = it->second;
    // Data files may name the running server and the served executable.
    replace_all(text, "${BASE_URL}", "http://127.0.0.1:" + std::to_string(port));
    const bool signed_record = text.find("${EXE_SIGNATURE}") != std::string::npos;
    // The signature covers the digest, so a document that holds only the signature token needs it
    // computed as well. The lock is held meanwhile, so two requests cannot both compute it.
    if (signed_record || text.find("${EXE_SHA256}") != std::string::npos) {
        if (executable_sha256.empty()) executable_sha256 = sha256_hex(*executable);
        replace_all(text, "${EXE_SHA256}", executable_sha256);
    }
    if (signed_record) {
        // Signs the version the document offers with the served file's digest.
        std::string signature;
        if (!update_secret_key.empty()) {
            // Exceptions are off: text that is not JSON gives a discarded value, is_object() is
            // false and the signature stays empty. The token is still in the text here, which does
            // no harm inside a JSON string.
            const auto record = nlohmann::json::parse(text, nullptr, false);
            if (record.is_object() && record.contains("version") && record["version"].is_string())
                signature = launcher::sign_update(update_secret_key, record["version"].get<std::string>(),
                                                  executable_sha256);
        }
        replace_all(text, "${EXE_SIGNATURE}", signature);
    }
    return text;
}

void DemoServer::Impl::stall() {
    ConnectionStream* stream = LoopbackServer::current_stream();
    std::unique_lock lock(mutex);
    while (!stopping.load()) {
        // Waits in short steps for the same reason as pause(), but with no time limit of its own.
        released.wait_for(lock, std::chrono::milliseconds(20));
        if (stream && stream->peer_gone()) return;
    }
}

Reply DemoServer::Impl::rest_reply(const httplib::Request& request, const std::string& path,
                                   const std::string& query) {
    // The hosted database's gateway checks the key before anything else.
    if (!options.rest_key.empty()) {
        if (!request.has_header("apikey")) {
            return json_reply(401, {{"message", "No API key found in request"},
                                    {"hint", "No `apikey` request header or url param was found."}});
        }
        if (request.get_header_value("apikey") != options.rest_key) {
            return json_reply(401, {{"message", "Invalid API key"},
                                    {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
        }
    }
    // This branch does its own method check, because its errors have the fields of the hosted
    // database and not those of json_error.
    if (request.method != "GET" && request.method != "HEAD") {
        return json_reply(405, {{"code", "PGRST105"}, {"details", nullptr}, {"hint", nullptr},
                                {"message", "The demo database is read-only"}});
    }
    // "/rest/v1/stations" gives the table "stations", looked up as the document "stations.json".
    std::string table = path.substr(std::string(REST_PREFIX).size());
    std::optional<std::string> text = document(table + ".json");
    // The name is only a key into the loaded documents and never opens a file. An empty name or
    // one with a slash is refused even if such a key exists.
    if (table.empty() || table.find('/') != std::string::npos || !text) {
        return json_reply(404, {{"code", "42P01"}, {"details", nullptr}, {"hint", nullptr},
                                {"message", "relation \"public." + table + "\" does not exist"}});
    }
    nlohmann::json rows;
    try {
        rows = core::parse_bounded_json(*text);
    } catch (const std::exception&) {
        return text_reply(200, JSON_TYPE, *text);  // a broken table is served as it is
    }
    RestResult result = run_rest_query(table, rows, query);
    Reply reply = json_reply(result.status, result.body);
    if (result.status == 200) {
        std::size_t count = result.body.size();
        reply.headers.emplace_back("Content-Range", count ? "0-" + std::to_string(count - 1) + "/*" : "*/*");
    }
    return reply;
}

// Returns a copy that shares the body, so the reply is built without the lock and a later set_file
// does not disturb it.
std::optional<ServedFile> DemoServer::Impl::served_file(const std::string& path) {
    std::lock_guard lock(mutex);
    if (path == EXE_PATH) return ServedFile{executable, executable_options, executable_generation};
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
}

Reply DemoServer::Impl::normal_reply(const httplib::Request& request, const std::string& path,
                                     const std::string& query) {
    const std::string& method = request.method;
    bool get = method == "GET" || method == "HEAD";
    // `make` runs only for an allowed method, so a refused request does no work and gets a 405
    // that names the right method.
    auto only = [&](bool allowed, const char* allow, auto make) -> Reply {
        if (allowed) return make();
        Reply reply = json_error(405, "Method Not Allowed");
        reply.headers.emplace_back("Allow", allow);
        return reply;
    };
    auto served_document = [&](const char* name) {
        std::optional<std::string> text = document(name);
        // The path itself is valid and only the data folder lacks the document, hence a 500 and
        // not a 404.
        if (!text) return json_error(500, std::string("Demo data file missing: ") + name);
        return text_reply(200, JSON_TYPE, *text);
    };

    if (path.rfind(REST_PREFIX, 0) == 0) return rest_reply(request, path, query);
    if (path == "/api/launcher/library") {
        return only(method == "POST", "POST", [&] {
            nlohmann::json body;
            try {
                body = core::parse_bounded_json(request.body);
            } catch (const std::exception&) {
                // Null is not an object, so broken input ends in the same 400 as a valid array or
                // number.
                body = nullptr;  // not JSON, or over the reader's limits
            }
            if (!body.is_object()) return json_error(400, "Geçersiz istek gövdesi: JSON nesnesi bekleniyor");
            return served_document("library.json");
        });
    }
    if (path == "/api/launcher/version") return only(get, "GET", [&] { return served_document("version.json"); });
    // The order decides who wins: a file set at "/indir" hides the built-in page, while one set at
    // an API path handled above is not reached.
    if (auto file = served_file(path)) {
        return only(get, "GET", [&] {
            Reply reply = file_reply(request, *file);
            if (path == EXE_PATH)
                reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"Velmora_Launcher.exe\"");
            return reply;
        });
    }
    if (path == "/indir") {
        return only(get, "GET", [&] {
            return text_reply(200, HTML_TYPE, download_page("http://127.0.0.1:" + std::to_string(port)));
        });
    }
    if (path == "/satin-al") return only(get, "GET", [&] { return text_reply(200, HTML_TYPE, purchase_page()); });
    if (path == "/") return only(get, "GET", [&] { return text_reply(200, HTML_TYPE, home_page()); });
    // Unknown API paths get a JSON error, all others the HTML page.
    if (path.rfind("/api/", 0) == 0) return json_error(404, "Not Found");
    return text_reply(404, HTML_TYPE, not_found_page());
}

void DemoServer::Impl::send(const Reply& reply, httplib::Response& response) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // The executable is streamed at any size. Other small parts are copied into the response,
    // which then needs no provider.
    if (reply.size() <= INLINE_LIMIT && reply.content_type != EXE_TYPE) {
        response.set_content(std::string(reply.part()), reply.content_type);
        return;
    }
    Body body = reply.body;  // shared, never copied
    const std::size_t from = reply.offset;
    // The provider runs after this function has returned, so it holds the shared body and the
    // offset by value and not `reply`.
    response.set_content_provider(reply.size(), reply.content_type,
                                  [body, from](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      // `offset` counts from the start of the part, so `from` is
                                      // added: for a range starting at 1000, offset 65536 reads
                                      // from byte 66536. Each call writes at most one piece, and
                                      // httplib calls again for the rest.
                                      return write_range(sink, *body, from + offset,
                                                         from + offset + std::min(length, PIECE));
                                  });
}

// Every fault acts on the part of the body that the answer carries (the
// range of a 206, else all of it).
void DemoServer::Impl::send_with_fault(const Fault& fault, const Reply& reply, httplib::Response& response) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    Body body = reply.body;
    const std::size_t from = reply.offset;
    const std::size_t to = from + reply.size();
    // Capped at the part's end: a part from 100 with 500 bytes and cut_after 200 gives 300, and a
    // cut_after of 900 gives 600.
    const std::size_t cut = from + std::min(fault.cut_after, reply.size());
    switch (fault.kind) {
        case Fault::Kind::stall_mid_body:
        case Fault::Kind::close_mid_body: {
            bool stall_after = fault.kind == Fault::Kind::stall_mid_body;
            // The full size is announced although writing ends at `cut`, so the client can see
            // that bytes are missing.
            response.set_content_provider(
                reply.size(), reply.content_type,
                [this, body, from, cut, stall_after](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (from + offset < cut && !write_range(sink, *body, from + offset, cut)) return false;
                    if (stall_after) stall();
                    return false;  // drops the connection
                });
            return;
        }
        case Fault::Kind::no_content_length:
            // Chunked transfer carries no total size. The whole part goes out in one call, and
            // done() writes the closing chunk.
            response.set_chunked_content_provider(reply.content_type,
                                                  [body, from, to](std::size_t offset, httplib::DataSink& sink) {
                                                      if (!write_range(sink, *body, from + offset, to)) return false;
                                                      sink.done();
                                                      return true;
                                                  });
            return;
        case Fault::Kind::longer_than_announced:
            // Announces cut_after bytes but writes the whole part in the first call, so the
            // surplus appears when the part is longer than that. A later call with another offset
            // drops the connection.
            response.set_content_provider(fault.cut_after, reply.content_type,
                                          [body, from, to](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              return offset == 0 && write_range(sink, *body, from, to);
                                          });
            return;
        case Fault::Kind::trickle: {
            // At least one byte, since an empty piece would never move the offset on.
            const std::size_t piece = std::max<std::size_t>(1, fault.cut_after);
            const auto interval = fault.interval;
            response.set_content_provider(
                reply.size(), reply.content_type,
                [this, body, from, to, piece, interval](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (!write_range(sink, *body, from + offset, std::min(to, from + offset + piece))) return false;
                    // The wait follows each piece, the last one included: 1000 bytes in pieces of
                    // 100 at 200 ms take about 2 seconds. False, on a stop or a hang-up, ends the
                    // transfer.
                    return pause(interval);
                });
            return;
        }
        case Fault::Kind::gzip_encoded: {
            // Packed as a whole beforehand, because the announced length must be that of the
            // compressed bytes.
            auto packed = std::make_shared<const std::string>(gzip(std::string(reply.part())));
            response.set_header("Content-Encoding", "gzip");
            response.set_content_provider(packed->size(), reply.content_type,
                                          [packed](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              return write_range(sink, *packed, offset, offset + std::min(length, PIECE));
                                          });
            return;
        }
        // The kinds that need no normal reply are dealt with in handle() and do not get here.
        default:
            send(reply, response);
            return;
    }
}

void DemoServer::Impl::handle(const httplib::Request& request, httplib::Response& response) {
    // The raw target is used, so faults, files and records all go by the path as the client wrote
    // it, with escapes undecoded.
    const std::string& target = request.target;
    auto question = target.find('?');
    // Without a '?' the position is npos and substr takes the whole target. "/rest/v1/a?select=*"
    // splits into "/rest/v1/a" and "select=*".
    std::string path = target.substr(0, question);
    std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);

    RecordedRequest record{request.method, path, query, {}, request.body};
    if (ConnectionStream* stream = LoopbackServer::current_stream()) record.headers = stream->request_headers();
    Fault fault;
    {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(record));
        // Copied under the lock, so a reply already stalling or trickling is not changed by a
        // later set_fault or clear_faults.
        if (auto it = faults.find(path); it != faults.end()) fault = it->second;
    }
    // Under way until the response is gone: a streamed reply keeps the
    // count in its releaser, which lives as long as the response.
    auto counted = std::make_shared<UnderWay>(mutex, under_way, path);
    // Its destructor runs on every return from the switch below, after the response has been
    // filled in. `counted` is made outside the locked block above, because UnderWay takes the same
    // mutex.
    struct KeepCounted {
        httplib::Response& response;
        std::shared_ptr<UnderWay> counted;
        ~KeepCounted() {
            // Without a provider the count ends as this function returns.
            if (!response.content_provider_) return;
            // The response has room for one releaser, so an earlier one is kept inside the new one
            // and still called.
            response.content_provider_resource_releaser_ =
                [counted = counted, previous = std::move(response.content_provider_resource_releaser_)](bool ok) {
                    if (previous) previous(ok);
                };
        }
    } keep_counted{response, std::move(counted)};

    switch (fault.kind) {
        case Fault::Kind::status:
            response.status = fault.status;
            response.set_content(fault.body, fault.content_type);
            return;
        case Fault::Kind::stall:
            stall();
            // Reached only when the server stops or the client is gone, so a waiting client gets
            // no answer before that.
            response.status = 503;
            return;
        case Fault::Kind::redirect:
            // Any status outside 300 to 399 becomes 302: 307 stays, 200 does not.
            response.status = fault.status >= 300 && fault.status < 400 ? fault.status : 302;
            response.set_header("Location", fault.location);
            if (!fault.body.empty()) response.set_content(fault.body, fault.content_type);
            return;
        case Fault::Kind::redirect_loop:
            response.status = 302;
            // The target includes the query, so a client that follows it meets the same fault
            // again.
            response.set_header("Location", target);
            return;
        case Fault::Kind::none:
            send(normal_reply(request, path, query), response);
            return;
        default:
            send_with_fault(fault, normal_reply(request, path, query), response);
            return;
    }
}

namespace {

// The demo mods' files, each at /demo-dosyalar/{path beneath the folder},
// with an ETag taken from its digest, so that a transfer cut in one run of
// the demo resumes in the next.
void serve_mod_files(DemoServer& server, const std::filesystem::path& folder) {
    std::error_code error;
    // The folder is optional. The overload with an error code keeps a missing one from throwing.
    if (!std::filesystem::is_directory(folder, error)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        auto body = std::make_shared<const std::string>(read_whole_file(entry.path()));
        FileOptions options;
        options.etag = "\"" + sha256_hex(*body).substr(0, 16) + "\"";
        // The path beneath the folder with forward slashes on any platform: mod_files/maps/a.bin
        // is served at /demo-dosyalar/maps/a.bin.
        server.set_file("/demo-dosyalar/" + std::filesystem::relative(entry.path(), folder).generic_string(),
                        std::move(body), options);
    }
}

}  // namespace

DemoServer::DemoServer(DemoOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    const DemoOptions& o = impl_->options;
    if (!o.data_dir.empty()) {
        // Only the top level is read, and only once: later changes on disk are not seen. The key
        // is the file name with its extension, such as "version.json". An unreadable folder or
        // file throws out of the constructor.
        for (const auto& entry : std::filesystem::directory_iterator(o.data_dir)) {
            if (entry.is_regular_file() && entry.path().extension() == ".json")
                impl_->documents[entry.path().filename().string()] = read_whole_file(entry.path());
        }
    }
    impl_->executable = o.executable_file.empty()
                            ? builtin_executable()
                            : std::make_shared<const std::string>(read_whole_file(o.executable_file));
    impl_->executable_options.content_type = EXE_TYPE;
    // Comes last because it calls set_file on this object, which needs impl_ in place.
    if (!o.data_dir.empty()) serve_mod_files(*this, std::filesystem::path(o.data_dir) / "mod_files");
}

// The listening thread uses the Impl, and destroying a thread that is still joinable would end the
// program, so it is joined first.
DemoServer::~DemoServer() { stop(); }

int DemoServer::start(int port) {
    Impl& impl = *impl_;
    if (impl.server) throw std::logic_error("the demo backend is already running");
    // Both flags may still be set from an earlier run; clearing them lets the server start again
    // after stop().
    impl.stopping = false;
    impl.listen_ended = false;
    impl.server = std::make_unique<LoopbackServer>(impl.stopping, &impl.bytes_sent);
    LoopbackServer& server = *impl.server;
    // A stalled or trickling reply holds its worker for its whole duration, so 32 is also the
    // number of such replies that can run before others have to queue.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_payload_max_length(8u << 20);
    auto handler = [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.handle(request, response);
    };
    // One handler takes all paths, so routing and 405 answers are decided in normal_reply. httplib
    // passes HEAD requests to the Get handlers.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);

    // Binding happens on the calling thread, so the port is known and a failure can be thrown
    // before any thread exists.
    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        // Without this, the next start() would take the failed attempt for a running server.
        impl.server.reset();
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    impl.port = bound;
    impl.thread = std::thread([&impl] {
        impl.server->listen_after_bind();
        // Ends the wait below if listening stops before the server ever reports that it runs.
        impl.listen_ended = true;
    });
    while (!server.is_running() && !impl.listen_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void DemoServer::stop() {
    Impl& impl = *impl_;
    // Makes a second call, or the one from the destructor, do nothing.
    if (!impl.server) return;
    {
        // Under the lock, so a waiter cannot miss the notification between its look at `stopping`
        // and the start of its wait.
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.released.notify_all();
    impl.server->stop();
    if (impl.thread.joinable()) impl.thread.join();
    // Only after the join, because the thread works through impl.server until listening has ended.
    impl.server.reset();
}

// A route that was never asked for gives 0, like one whose replies are finished.
std::size_t DemoServer::replies_under_way(const std::string& route) const {
    const std::lock_guard lock(impl_->mutex);
    auto it = impl_->under_way.find(route);
    return it == impl_->under_way.end() ? 0 : it->second;
}

// Gives port 0 before the first start().
std::string DemoServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// `route` is the exact path without a query. The fault replaces an earlier one and applies to each
// request until it is replaced or cleared.
void DemoServer::set_fault(const std::string& route, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[route] = std::move(fault);
}

void DemoServer::clear_faults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void DemoServer::set_update_secret_key(std::string secret_key) {
    std::unique_lock lock(impl_->mutex);
    impl_->update_secret_key = std::move(secret_key);
}

void DemoServer::set_executable_body(std::shared_ptr<const std::string> body) {
    std::lock_guard lock(impl_->mutex);
    impl_->executable = body ? std::move(body) : builtin_executable();
    // The digest belongs to the old body. Clearing it makes the next document that names it
    // compute a new one.
    impl_->executable_sha256.clear();
    impl_->executable_generation = ++impl_->generations;
}

void DemoServer::set_file(const std::string& path, std::shared_ptr<const std::string> body, FileOptions options) {
    std::lock_guard lock(impl_->mutex);
    // The executable has its own fields and cached digest, and served_file looks there first, so
    // an entry in `files` would never be served.
    if (path == EXE_PATH) throw std::logic_error("the executable's body is set with set_executable_body");
    impl_->files[path] = ServedFile{body ? std::move(body) : std::make_shared<const std::string>(),
                                    std::move(options), ++impl_->generations};
}

// Replaces the options whole, the executable's content type included. Body and generation stay, so
// the default ETag does not change.
void DemoServer::set_file_options(const std::string& path, FileOptions options) {
    std::lock_guard lock(impl_->mutex);
    if (path == EXE_PATH) {
        impl_->executable_options = std::move(options);
        return;
    }
    auto it = impl_->files.find(path);
    if (it == impl_->files.end()) throw std::logic_error("no file is served at " + path);
    it->second.options = std::move(options);
}

// `name` includes the extension, as in "library.json". The text is stored unchecked, which lets a
// test serve a broken document.
void DemoServer::set_document(const std::string& name, const std::string& json_text) {
    std::lock_guard lock(impl_->mutex);
    impl_->documents[name] = json_text;
}

std::uint64_t DemoServer::bytes_sent() const { return impl_->bytes_sent.load(); }

std::vector<RecordedRequest> DemoServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // A copy, so the caller can go through it while new requests are still being recorded.
    return impl_->requests;
}

void DemoServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

}  // namespace velmora::demo
