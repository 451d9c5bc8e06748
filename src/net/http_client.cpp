#include "net/http_client.hpp"
// Before libcurl's header, which brings windows.h and its macros on Windows.
#include "net/proxy.hpp"


#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

#include "net/curl_functions.hpp"
#include "net/http_status.hpp"
#include "net/request_failures.hpp"
#include "net/redirect.hpp"
#include "net/resume.hpp"

namespace velmora::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long MAX_REDIRECTS = 10;
constexpr std::size_t MAX_CHUNK = 65536;
// Receive buffer of a download: fewer, larger reads than a request's 64 KiB
// (the sink still sees pieces of at most MAX_CHUNK).
constexpr long DOWNLOAD_BUFFER = 1L << 20;
constexpr auto MAX_POLL_WAIT = std::chrono::milliseconds(1000);
// How often a transfer that carries an abort flag looks at it while waiting
// for the socket (and so the longest an abort waits).
constexpr auto ABORT_POLL_WAIT = std::chrono::milliseconds(20);
constexpr auto CONNECT_GRACE = std::chrono::milliseconds(100);
constexpr const char* TOO_SLOW_TEXT = "Bağlantı çok yavaş; indirme durduruldu.";

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl().easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const noexcept { curl().multi_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl().slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The address as error texts name it.
std::string shown_address(const Request& request, const std::string& url) {
    if (!request.hide_query) return url;
    const auto query = url.find_first_of("?#");
    return query == std::string::npos ? url : url.substr(0, query) + "?[hidden]";
}

// Only absolute http and https addresses are sent; libcurl would otherwise
// guess a scheme for a bare host name.
void check_address(const std::string& address, const std::string& url) {
    auto separator = url.find("://");
    if (separator == std::string::npos || separator == 0) {
        throw HttpError("Invalid URL '" + address + "': No scheme supplied (expected http:// or https://)");
    }
    auto scheme = std::string_view(url).substr(0, separator);
    if (!iequals(scheme, "http") && !iequals(scheme, "https")) {
        throw HttpError("Invalid URL '" + address + "': unsupported scheme '" + std::string(scheme) +
                        "' (expected http:// or https://)");
    }
}

// Header names are tokens; values may not break the request's framing.
void check_header(const Header& header) {
    bool name_ok = !header.name.empty() &&
                   std::all_of(header.name.begin(), header.name.end(), [](char c) {
                       return c > ' ' && c < 127 && c != ':' && c != ';';
                   });
    if (!name_ok) throw HttpError("Invalid header name");
    // The value is never echoed: it may hold a key.
    bool value_ok = std::none_of(header.value.begin(), header.value.end(),
                                 [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    if (!value_ok) throw HttpError("Invalid value for header '" + header.name + "'");
}

std::string describe_duration(std::chrono::milliseconds timeout) {
    auto ms = timeout.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    for (const Header& h : headers) {
        if (iequals(h.name, name)) return h.value;
    }
    return std::nullopt;
}

// What bounds a whole request beyond each wait for data; shared by its hops.
struct Bounds {
    Clock::time_point deadline_at = Clock::time_point::max();
    std::chrono::milliseconds deadline{0};  // as the message names it
    const std::atomic<bool>* abort = nullptr;
    std::uint64_t min_speed = 0;             // 0: no speed floor
    std::chrono::seconds min_speed_window{0};

    bool aborted() const { return abort != nullptr && abort->load(std::memory_order_relaxed); }
};

Bounds bounds_of(const Request& request, std::optional<std::chrono::milliseconds> deadline, bool speed_floor) {
    Bounds bounds;
    if (deadline) {
        bounds.deadline = std::max(*deadline, std::chrono::milliseconds(1));
        bounds.deadline_at = Clock::now() + bounds.deadline;
    }
    bounds.abort = request.abort.get();
    if (speed_floor && request.min_speed > 0) {
        bounds.min_speed = request.min_speed;
        bounds.min_speed_window = std::max(request.min_speed_window, std::chrono::seconds(1));
    }
    return bounds;
}

// One request of a redirect chain.
struct Hop {
    std::string url;
    std::string method;
    const std::string* body = nullptr;  // none when null
    bool with_credentials = true;
};

class Exchange;
using BodySink = std::function<void(Exchange&, std::string_view)>;

// One hop on its own easy handle, driven by a private multi handle so that
// the no-data watchdog is checked as often as it needs to be. libcurl does
// not follow redirects itself: it would send custom credential headers to
// any host a redirect names.
class Exchange {
public:
    Exchange(const Request& request, const Bounds& bounds, Hop hop, const BodySink& body_sink, long buffer_size)
        : request_(request),
          named_(shown_address(request, request.url)),
          bounds_(bounds),
          hop_(std::move(hop)),
          body_sink_(body_sink),
          buffer_size_(buffer_size) {}

    // Runs the transfer. Throws HttpError on transport failures and when a
    // bound ends it, Aborted for the abort flag, and rethrows whatever the
    // body sink threw. A redirect ends the transfer once its head has
    // arrived; its body never reaches the sink.
    void run();

    // The Location of a redirect answer; nullopt for a final answer.
    const std::optional<std::string>& redirect_location() const { return redirect_location_; }
    long status() const { return status_; }
    const std::string& reason() const { return reason_; }
    Headers& headers() { return headers_; }
    CURL* easy() const { return easy_.get(); }
    std::string effective_url() const;
    std::optional<std::uint64_t> content_length() const;

private:
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static int on_progress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                           curl_off_t ulnow);
    static int on_connected(void* self, char* primary_ip, char* local_ip, int primary_port, int local_port);

    // Why the transfer loop ended.
    enum class Ending { done, idle, deadline, aborted };

    Slist header_list() const;
    void configure(curl_slist* header_list);
    Ending drive(CURLM* multi);
    HttpError idle_error() const;
    [[noreturn]] void fail(CURLcode code) const;

    const Request& request_;
    std::string named_;  // the request's address as error texts name it
    const Bounds& bounds_;
    Hop hop_;
    const BodySink& body_sink_;
    long buffer_size_;
    EasyHandle easy_;
    std::array<char, CURL_ERROR_SIZE> error_buffer_{};
    Clock::time_point last_activity_ = Clock::now();
    curl_off_t last_down_ = 0;
    curl_off_t last_up_ = 0;
    bool connected_ = false;
    bool body_seen_ = false;  // a byte of a body has arrived
    long status_ = 0;
    long head_status_ = 0;  // of the response whose head is arriving
    std::optional<std::string> redirect_location_;
    std::string reason_;
    Headers headers_;
    std::exception_ptr sink_failure_;
};

std::size_t Exchange::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& ex = *static_cast<Exchange*>(self);
    std::size_t length = size * count;
    ex.last_activity_ = Clock::now();
    std::string_view line(data, length);
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new response (an interim one, a redirect, or the final one).
        ex.headers_.clear();
        ex.reason_.clear();
        ex.head_status_ = 0;
        auto first_space = line.find(' ');
        if (first_space != std::string_view::npos) {
            auto code = line.substr(first_space + 1, 3);
            if (code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
                ex.head_status_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
            auto second_space = line.find(' ', first_space + 1);
            if (second_space != std::string_view::npos) ex.reason_ = std::string(trim(line.substr(second_space + 1)));
        }
        return length;
    }
    if (trim(line).empty() && is_redirect_status(ex.head_status_)) {
        // The end of a redirect's head: stop here (run() sees the redirect
        // and not an error). An empty Location is no redirect.
        auto location = find_header(ex.headers_, "Location");
        if (location && !location->empty()) {
            ex.redirect_location_ = std::move(location);
            ex.status_ = ex.head_status_;
            return 0;
        }
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        ex.headers_.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return length;
}

std::size_t Exchange::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& ex = *static_cast<Exchange*>(self);
    std::size_t length = size * count;
    ex.last_activity_ = Clock::now();
    ex.body_seen_ = true;
    try {
        for (std::size_t offset = 0; offset < length; offset += MAX_CHUNK) {
            ex.body_sink_(ex, std::string_view(data + offset, std::min(MAX_CHUNK, length - offset)));
        }
    } catch (...) {
        ex.sink_failure_ = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

int Exchange::on_progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& ex = *static_cast<Exchange*>(self);
    if (ex.bounds_.aborted()) return 1;  // ends the transfer inside libcurl as well
    if (dlnow != ex.last_down_ || ulnow != ex.last_up_) {
        ex.last_down_ = dlnow;
        ex.last_up_ = ulnow;
        ex.last_activity_ = Clock::now();
    }
    return 0;
}

int Exchange::on_connected(void* self, char*, char*, int, int) {
    auto& ex = *static_cast<Exchange*>(self);
    ex.connected_ = true;
    ex.last_activity_ = Clock::now();
    ex.last_down_ = 0;
    ex.last_up_ = 0;
    return CURL_PREREQFUNC_OK;
}

void Exchange::configure(curl_slist* header_list) {
    CURL* h = easy_.get();
    const auto setopt = curl().easy_setopt;  // one look-up for the whole set-up
    auto timeout_ms = static_cast<long>(std::max<std::int64_t>(1, request_.timeout.count()));
    setopt(h, CURLOPT_URL, hop_.url.c_str());
    setopt(h, CURLOPT_ERRORBUFFER, error_buffer_.data());
    setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A name lookup that hangs must not hold the caller past its time-out
    // when the handle is cleaned up.
    setopt(h, CURLOPT_QUICK_EXIT, 1L);
    setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    setopt(h, CURLOPT_FORBID_REUSE, 1L);
    setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    setopt(h, CURLOPT_USERAGENT, USER_AGENT);
    // "" offers every encoding libcurl decodes; "identity" asks for the body
    // as stored (and still decodes one a server encodes anyway).
    const bool as_stored = request_.range || !request_.accept_compressed;
    setopt(h, CURLOPT_ACCEPT_ENCODING, as_stored ? "identity" : "");
    setopt(h, CURLOPT_BUFFERSIZE, buffer_size_);
    setopt(h, CURLOPT_HTTPHEADER, header_list);
    const platform::ProxyChoice proxy = proxy_for(hop_.url);
    if (proxy.kind == platform::ProxyChoice::Kind::direct) {
        setopt(h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    } else if (proxy.kind == platform::ProxyChoice::Kind::proxy) {
        setopt(h, CURLOPT_PROXY, proxy.address.c_str());
    }
    if (revocation_is_best_effort()) {
        // Security software and closed networks often keep the revocation
        // server out of reach; a certificate still has to verify.
        setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
        setopt(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    }
    if (bounds_.min_speed > 0) {
        constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<long>::max());
        setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::min(bounds_.min_speed, most)));
        setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(bounds_.min_speed_window.count()));
    }

    setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
    setopt(h, CURLOPT_HEADERDATA, this);
    setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
    setopt(h, CURLOPT_WRITEDATA, this);
    setopt(h, CURLOPT_NOPROGRESS, 0L);
    setopt(h, CURLOPT_XFERINFOFUNCTION, &Exchange::on_progress);
    setopt(h, CURLOPT_XFERINFODATA, this);
    setopt(h, CURLOPT_PREREQFUNCTION, &Exchange::on_connected);
    setopt(h, CURLOPT_PREREQDATA, this);

    if (hop_.method == "GET") {
        setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (hop_.method == "HEAD") {
        setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (hop_.method != "POST") setopt(h, CURLOPT_CUSTOMREQUEST, hop_.method.c_str());
        setopt(h, CURLOPT_POST, 1L);
        setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop_.body ? hop_.body->size() : 0));
        setopt(h, CURLOPT_POSTFIELDS, hop_.body ? hop_.body->c_str() : "");
    }
}

std::string Exchange::effective_url() const {
    char* url = nullptr;
    if (curl().easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) return url;
    return hop_.url;
}

std::optional<std::uint64_t> Exchange::content_length() const {
    curl_off_t length = -1;
    if (curl().easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

HttpError Exchange::idle_error() const {
    std::string what = connected_ ? "Read timed out: no data for " : "Connection timed out after ";
    return HttpError(what + describe_duration(request_.timeout) + " (" + named_ + ")",
                     HttpError::Kind::timed_out);
}

void Exchange::fail(CURLcode code) const {
    // After the connection stands, libcurl's only time limit is the speed
    // floor (its connect time-out speaks before that). A server silent for
    // the whole time-out is reported as silent, whichever clock saw it first:
    // also one that sent its head and then no byte of the body for a speed
    // window at least as long as the time-out (the head came a moment after
    // libcurl's speed clock started, so the idle clock is a moment short).
    if (code == CURLE_OPERATION_TIMEDOUT && connected_ && bounds_.min_speed > 0) {
        if (Clock::now() - last_activity_ >= request_.timeout) throw idle_error();
        if (!body_seen_ && bounds_.min_speed_window >= request_.timeout) throw idle_error();
        throw HttpError(TOO_SLOW_TEXT, HttpError::Kind::too_slow);
    }
    std::string text = error_buffer_[0] ? std::string(error_buffer_.data()) : std::string(curl().easy_strerror(code));
    text = std::string(trim(text));
    const auto kind = code == CURLE_OPERATION_TIMEDOUT ? HttpError::Kind::timed_out : HttpError::Kind::transport;
    throw HttpError(text + " (" + named_ + ")", kind);
}

Slist Exchange::header_list() const {
    Slist list;
    auto append = [&](const std::string& line) {
        curl_slist* grown = curl().slist_append(list.get(), line.c_str());
        if (!grown) throw HttpError("Out of memory while building the request");
        (void)list.release();
        list.reset(grown);
    };
    for (const Header& header : request_.headers) {
        check_header(header);
        if (!hop_.with_credentials && is_credential_header(request_, header.name)) continue;
        // "Name;" is libcurl's form for a header with an empty value.
        append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    if (request_.range) {
        append("Range: bytes=" + std::to_string(request_.range->have) + "-");
        if (!request_.range->validator.empty()) {
            const Header if_range{"If-Range", request_.range->validator};
            check_header(if_range);  // a validator is server text
            append(if_range.name + ": " + if_range.value);
        }
    }
    if (hop_.body) append("Expect:");
    return list;
}

// Runs libcurl until the transfer ends or a bound (the idle time-out, the
// deadline, the abort flag) stops it.
Exchange::Ending Exchange::drive(CURLM* multi) {
    const auto timeout = std::max(request_.timeout, std::chrono::milliseconds(1));
    const auto slice = bounds_.abort ? ABORT_POLL_WAIT : MAX_POLL_WAIT;
    last_activity_ = Clock::now();
    int running = 1;
    while (true) {
        CURLMcode mc = curl().multi_perform(multi, &running);
        if (mc != CURLM_OK) throw HttpError(std::string(curl().multi_strerror(mc)) + " (" + named_ + ")");
        if (bounds_.aborted()) return Ending::aborted;
        if (running == 0) return Ending::done;
        const auto now = Clock::now();
        if (now >= bounds_.deadline_at) return Ending::deadline;
        // While connecting, libcurl's own connect time-out reports first;
        // the watchdog is only its backstop there.
        auto limit = connected_ ? timeout : timeout + CONNECT_GRACE;
        auto idle = now - last_activity_;
        if (idle >= limit) return Ending::idle;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle) + std::chrono::milliseconds(1);
        if (bounds_.deadline_at != Clock::time_point::max()) {
            auto to_deadline = std::chrono::duration_cast<std::chrono::milliseconds>(bounds_.deadline_at - now);
            left = std::min(left, to_deadline + std::chrono::milliseconds(1));
        }
        auto wait = std::min<std::chrono::milliseconds>(left, slice);
        curl().multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
}

void Exchange::run() {
    if (bounds_.aborted()) throw Aborted(named_);
    Slist headers = header_list();
    easy_.reset(curl().easy_init());
    MultiHandle multi(curl().multi_init());
    if (!easy_ || !multi) throw HttpError("Could not start an HTTP transfer");
    configure(headers.get());

    curl().multi_add_handle(multi.get(), easy_.get());
    Ending ending = Ending::done;
    try {
        ending = drive(multi.get());
    } catch (...) {
        curl().multi_remove_handle(multi.get(), easy_.get());
        throw;
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl().multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) result = message->data.result;
    }
    curl().multi_remove_handle(multi.get(), easy_.get());

    if (ending == Ending::aborted) throw Aborted(named_);
    if (sink_failure_) std::rethrow_exception(sink_failure_);
    if (ending == Ending::idle) throw idle_error();
    if (ending == Ending::deadline) {
        throw HttpError("Request timed out: no complete answer within " + describe_duration(bounds_.deadline) +
                            " (" + named_ + ")",
                        HttpError::Kind::timed_out);
    }
    if (redirect_location_) return;  // ended on purpose after the head
    if (result != CURLE_OK) fail(result);
    curl().easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status_);
}

// Runs the request and the redirects it meets; returns the hop that got the
// final response.
std::unique_ptr<Exchange> perform(const Request& request, const Bounds& bounds, const BodySink& body_sink,
                                  long buffer_size = static_cast<long>(MAX_CHUNK)) {
    const std::string named = shown_address(request, request.url);
    check_address(named, request.url);
    Hop hop{request.url, request.method, request.body ? &*request.body : nullptr, true};
    for (long redirects = 0;; ++redirects) {
        auto exchange = std::make_unique<Exchange>(request, bounds, hop, body_sink, buffer_size);
        exchange->run();
        if (!exchange->redirect_location()) return exchange;
        if (redirects == MAX_REDIRECTS) {
            throw HttpError("Maximum (" + std::to_string(MAX_REDIRECTS) + ") redirects followed (" + named +
                            ")");
        }
        auto next = resolve_location(hop.url, *exchange->redirect_location());
        if (!next) throw HttpError("Redirect to a malformed address (" + named + ")");
        std::string scheme = scheme_of(*next);
        if (scheme != "http" && scheme != "https") {
            throw HttpError("Redirect to protocol '" + scheme + "' not supported (" + named + ")");
        }
        // Once the chain has left the request's origin, nothing it sends
        // afterwards carries a credential, even back at that origin.
        hop.with_credentials = hop.with_credentials && same_origin(request.url, *next);
        std::string method = method_after_redirect(exchange->status(), hop.method);
        if (method != hop.method) hop.body = nullptr;
        hop.method = std::move(method);
        hop.url = std::move(*next);
    }
}

std::string status_error_text(long status, const std::string& reason, const std::string& url) {
    std::string phrase = reason.empty() ? std::string(reason_phrase(status)) : reason;
    const char* kind = status < 500 ? " Client Error: " : " Server Error: ";
    return std::to_string(status) + kind + phrase + " for url: " + url;
}

ResponseHead response_head(Exchange& exchange, long status) {
    ResponseHead head;
    head.status = status;
    head.content_length = exchange.content_length();
    if (auto range = find_header(exchange.headers(), "Content-Range")) head.content_range = parse_content_range(*range);
    head.etag = find_header(exchange.headers(), "ETag");
    head.last_modified = find_header(exchange.headers(), "Last-Modified");
    head.content_encoding = find_header(exchange.headers(), "Content-Encoding");
    return head;
}

// A body over its limit: a failure of its own kind, so that readers can tell
// it from a lost connection.
[[noreturn]] void body_too_large(const std::string& text) { throw HttpError(text, HttpError::Kind::too_large); }

// A failed request goes to the history of failures; an abort is no failure.
void remember_failure(const Request& request, const HttpError& error) {
    const char* kind = "transport";
    switch (error.kind()) {
        case HttpError::Kind::aborted: return;
        case HttpError::Kind::transport: kind = "transport"; break;
        case HttpError::Kind::timed_out: kind = "timed_out"; break;
        case HttpError::Kind::status: kind = "status"; break;
        case HttpError::Kind::too_large: kind = "too_large"; break;
        case HttpError::Kind::too_slow: kind = "too_slow"; break;
    }
    request_failures().record(request.url, error.status(), kind);
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const { return find_header(headers, name); }

Response send(const Request& request) {
    global_init();
    Response response;
    BodySink collect = [&](Exchange&, std::string_view chunk) {
        if (response.body.size() + chunk.size() > request.max_body_bytes) {
            body_too_large("Response body larger than " + std::to_string(request.max_body_bytes) + " bytes (" +
                           shown_address(request, request.url) + ")");
        }
        response.body.append(chunk);
    };
    const Bounds bounds = bounds_of(request, request.deadline.value_or(2 * request.timeout), false);
    std::unique_ptr<Exchange> final_hop;
    try {
        final_hop = perform(request, bounds, collect);
    } catch (const HttpError& error) {
        remember_failure(request, error);
        throw;
    }
    response.status = final_hop->status();
    response.headers = std::move(final_hop->headers());
    if (response.status >= 400) request_failures().record(request.url, response.status, "status");
    return response;
}

void download(const Request& request, const DownloadSink& sink) {
    global_init();
    bool started = false;
    std::uint64_t delivered = 0;
    std::uint64_t limit = request.max_download_bytes;
    bool announced = false;
    auto start = [&](Exchange& exchange) {
        if (started) return;
        started = true;
        long status = 0;
        curl().easy_getinfo(exchange.easy(), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) {
            throw HttpError(status_error_text(status, exchange.reason(), shown_address(request, exchange.effective_url())),
                            HttpError::Kind::status, status);
        }
        const ResponseHead head = response_head(exchange, status);
        // An encoded body's announced length counts the encoded bytes; the
        // decoded ones fall under the general limit.
        const auto& encoding = head.content_encoding;
        if (head.content_length && (!encoding || encoding->empty() || iequals(*encoding, "identity"))) {
            limit = *head.content_length;
            announced = true;
        }
        if (sink.on_response) sink.on_response(head);
    };
    BodySink stream = [&](Exchange& exchange, std::string_view chunk) {
        start(exchange);
        if (chunk.size() > limit - delivered) {
            body_too_large((announced ? "Response body longer than its announced length of "
                                      : "Response body larger than ") +
                           std::to_string(limit) + " bytes (" + shown_address(request, request.url) + ")");
        }
        delivered += chunk.size();
        if (sink.on_chunk) sink.on_chunk(chunk);
    };
    const Bounds bounds = bounds_of(request, request.deadline, true);
    try {
        auto final_hop = perform(request, bounds, stream, DOWNLOAD_BUFFER);
        start(*final_hop);  // an empty body still gets its status checked and reported
    } catch (const HttpError& error) {
        remember_failure(request, error);
        throw;
    }
}

void global_init() {
    // libcurl's global set-up is thread-safe in the versions we build with
    // (7.84 and later); the once-flag makes the first caller do it while any
    // others wait, whichever thread they run on.
    static std::once_flag once;
    std::call_once(once, [] {
        curl().global_init(CURL_GLOBAL_DEFAULT);
#if defined(SIGPIPE)
        // Transfers run with CURLOPT_NOSIGNAL, so a peer that closes while
        // we write must not end the process.
        std::signal(SIGPIPE, SIG_IGN);
#endif
    });
}

}  // namespace velmora::net
