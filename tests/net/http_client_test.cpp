/*
 * Runs net::send() and net::download() against local servers: a demo backend that can be told to
 * redirect, stall, trickle or break off, a bare loopback port, and a TLS server with a self-signed
 * certificate. A test first sets up the route, then builds a request with get(), and compares the
 * response, the text caught by error_of() or the totals gathered by download_all(). The backend
 * records the requests it received, which shows what was sent and that a refused request never
 * arrived. Error texts are compared as strings, so their wording is part of what is tested. Tests
 * without the backend fixture call net::global_init() themselves.
 */
#include "net/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/demo_fixture.hpp"
#include "support/tls_server.hpp"

namespace velmora::testing {
namespace {

using demo::Fault;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

constexpr const char* VERSION_ROUTE = "/api/launcher/version";
constexpr const char* EXE_ROUTE = "/Velmora_Launcher.exe";

// Leaves the deadline unset, so a send() may take twice the time-out in all: 4 s with the default
// of 2000 ms.
net::Request get(std::string url, std::chrono::milliseconds timeout = 2000ms) {
    net::Request request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

// Returns the text of the HttpError. When nothing is thrown the test is marked as failed and an
// empty string comes back, so the caller's comparison still runs; exceptions of other types pass
// through.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const net::HttpError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no HttpError";
    return {};
}

// Needs a size of at least 2, since the first two bytes are overwritten with the signature of a
// Windows executable. The rest varies with the position, so missing or misplaced pieces show up in
// a comparison.
std::shared_ptr<const std::string> patterned_body(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    body[0] = 'M';
    body[1] = 'Z';
    return std::make_shared<const std::string>(std::move(body));
}

struct Downloaded {
    long status = 0;
    // Empty when the server announced no length, which is different from an announced length of 0.
    std::optional<std::uint64_t> content_length;
    int responses = 0;
    std::string body;
    std::size_t chunks = 0;
    std::size_t largest_chunk = 0;
    bool chunk_before_response = false;
};

// Records what the sink is given while the download runs. The callbacks hold references to the
// local `result`, which works because net::download() has finished with the sink when it returns.
Downloaded download_all(const net::Request& request) {
    Downloaded result;
    net::DownloadSink sink;
    sink.on_response = [&](const net::ResponseHead& head) {
        ++result.responses;
        result.status = head.status;
        result.content_length = head.content_length;
    };
    sink.on_chunk = [&](std::string_view chunk) {
        // Notes a breach of the expected order, the response head first and the data after it,
        // without stopping the download.
        if (result.responses == 0) result.chunk_before_response = true;
        ++result.chunks;
        result.largest_chunk = std::max(result.largest_chunk, chunk.size());
        result.body.append(chunk);
    };
    net::download(request, sink);
    return result;
}

class HttpClientTest : public ::testing::Test {
protected:
    DemoBackend backend;
};

TEST_F(HttpClientTest, ReturnsStatusBodyAndHeadersOfAnyStatus) {
    net::Response ok = net::send(get(backend.url(VERSION_ROUTE)));
    EXPECT_EQ(ok.status, 200);
    EXPECT_THAT(ok.body, HasSubstr("\"version\": \"v1.1.0\""));
    EXPECT_THAT(ok.header("content-type").value_or(""), StartsWith("application/json"));

    // An error status is an ordinary result for send(): no exception, and the body is kept for the
    // caller to read. download() differs and throws for such a status.
    backend.fail_with_status(VERSION_ROUTE, 503, R"({"error":"bakım"})");
    net::Response failed = net::send(get(backend.url(VERSION_ROUTE)));
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.body, R"({"error":"bakım"})");
}

TEST_F(HttpClientTest, SendsDefaultHeadersThenTheNamedOnesInOrder) {
    net::Request request = get(backend.url(VERSION_ROUTE));
    // Deliberately not in alphabetical order, so that a client that sorted the names would be
    // noticed.
    request.headers = {{"Zeta", "1"}, {"apikey", ""}, {"Alpha", "three words here"}};
    net::send(request);

    auto requests = backend.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& headers = requests[0].headers;
    std::vector<std::string> names;
    for (const auto& [name, value] : headers) names.push_back(name);
    EXPECT_THAT(names, ::testing::ElementsAre("Host", "User-Agent", "Accept", "Accept-Encoding", "Zeta", "apikey",
                                              "Alpha"));
    // The four default headers take the indexes 0 to 3, so User-Agent is at 1 and the named ones
    // begin at 4.
    EXPECT_EQ(headers[1].second, std::string("VelmoraLauncher/") + VELMORA_VERSION_NUMBER);
    EXPECT_EQ(headers[5].second, "");  // an empty value is still sent
    EXPECT_EQ(headers[6].second, "three words here");
}

TEST_F(HttpClientTest, PostsTheBodyAsGiven) {
    net::Request request = get(backend.url("/api/launcher/library"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    // The uneven content would change if the client parsed and rewrote the JSON; the recorded body
    // must match it byte for byte.
    request.body = R"({"machine_id":"abc","not":"reformatted"})";
    net::Response response = net::send(request);
    EXPECT_EQ(response.status, 200);

    auto recorded = backend.server().requests().at(0);
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.body, *request.body);
    // libcurl can add "Expect: 100-continue" to a POST on its own and then wait for the server's
    // consent before it sends the body.
    for (const auto& [name, value] : recorded.headers) EXPECT_NE(name, "Expect");
}

TEST_F(HttpClientTest, RefusesHeaderValuesThatWouldBreakTheRequestWithoutEchoingThem) {
    net::Request request = get(backend.url(VERSION_ROUTE));
    // A line break inside the value would end this header and start a second one. The request must
    // fail before it is sent, and the exact text below shows that the error names the header but
    // not its value.
    request.headers = {{"apikey", "secret-value\r\nX-Injected: 1"}};
    std::string message = error_of([&] { net::send(request); });
    EXPECT_EQ(message, "Invalid value for header 'apikey'");
    EXPECT_TRUE(backend.server().requests().empty());
}

TEST_F(HttpClientTest, FollowsRedirectsAndReportsTheFinalResponse) {
    backend.redirect("/old/version", backend.url(VERSION_ROUTE));
    net::Response response = net::send(get(backend.url("/old/version")));
    EXPECT_EQ(response.status, 200);
    EXPECT_THAT(response.body, HasSubstr("v1.1.0"));
    // Only the headers of the last response are reported; the Location of the redirect itself must
    // not be among them.
    EXPECT_FALSE(response.header("Location").has_value());
    ASSERT_EQ(backend.server().requests().size(), 2u);
}

struct TransportCase {
    const char* name;
    std::function<std::string(DemoBackend&)> url;  // sets up the server, returns the address
    const char* expected_text;
};

TEST_F(HttpClientTest, TransportFailuresThrowHttpErrorNamingTheAddress) {
    // Outlives the table below, whose first entry captures it by reference.
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    const TransportCase cases[] = {
        {"refused", [&](DemoBackend&) { return refusing.url() + "/x"; }, "Couldn't connect to server"},
        {"redirect loop",
         [](DemoBackend& b) {
             b.fail(VERSION_ROUTE, Fault::Kind::redirect_loop);
             return b.url(VERSION_ROUTE);
         },
         "Maximum (10) redirects followed"},
        {"redirect to another protocol",
         [](DemoBackend& b) {
             b.redirect(VERSION_ROUTE, "ftp://127.0.0.1:1/Velmora_Launcher.exe");
             return b.url(VERSION_ROUTE);
         },
         "not supported"},
        {"redirect to a malformed address",
         [](DemoBackend& b) {
             b.redirect(VERSION_ROUTE, "http://[127.0.0.1/x");
             return b.url(VERSION_ROUTE);
         },
         "Redirect to a malformed address"},
        {"closed in the middle of the body",
         [](DemoBackend& b) {
             b.fail(VERSION_ROUTE, Fault::Kind::close_mid_body, 20);
             return b.url(VERSION_ROUTE);
         },
         "transfer closed with"},
    };
    for (const TransportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before c.url(), which installs the fault of this case; in the other order
        // the fault would be wiped before the request.
        backend.server().clear_faults();
        std::string url = c.url(backend);
        std::string message = error_of([&] { net::send(get(url)); });
        EXPECT_THAT(message, HasSubstr(c.expected_text));
        // Even when the failure happens at a redirect target, the text ends with the address first
        // asked for.
        EXPECT_THAT(message, ::testing::EndsWith("(" + url + ")"));
    }
}

TEST(HttpClientAddressTest, AddressesThatAreNotHttpFailBeforeAnyTraffic) {
    // There is no DemoBackend in this test, so the library is initialised here, before the first
    // send().
    net::global_init();
    // The entries in parentheses check only that the address is named, not the reason given. The
    // last one has a line break after the port, which must be refused and not cut off.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Invalid URL '': No scheme supplied"},
        {"/api/launcher/version", "No scheme supplied"},
        {"velmora/api/launcher/version", "No scheme supplied"},
        {"://127.0.0.1/x", "No scheme supplied"},
        {"ftp://127.0.0.1:1/file", "unsupported scheme 'ftp'"},
        {"file:///etc/passwd", "unsupported scheme 'file'"},
        {"http://", "(http://)"},
        {"http://127.0.0.1:1\n/api", "(http://127.0.0.1:1\n/api)"},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        auto start = std::chrono::steady_clock::now();
        EXPECT_THAT(error_of([&] { net::send(get(url)); }), HasSubstr(expected));
        // A quick failure is the sign that the address was turned down without waiting on a
        // connection; the time-out would allow 2 s.
        EXPECT_LT(seconds_since(start), 0.5);
    }
}

TEST(HttpClientTlsTest, SelfSignedCertificateIsRefusedBeforeTheRequestIsSent) {
    net::global_init();
    SelfSignedTlsServer server;
    std::string message = error_of([&] { net::send(get(server.base_url() + "/api/launcher/version")); });
    // Only this word is checked, since the rest of the sentence comes from the TLS library.
    EXPECT_THAT(message, HasSubstr("certificate"));
    // The refusal falls in the handshake, so the request with its headers is not handed to a
    // server that could not prove its identity.
    EXPECT_EQ(server.requests_answered(), 0);
}

// The time-out bounds each wait for data, so a silent server is left after
// the time-out whether it is silent from the start or after some bytes.
TEST_F(HttpClientTest, SilenceLongerThanTheTimeOutEndsTheExchange) {
    LoopbackPort silent_tcp(LoopbackPort::Mode::stall);
    struct Case {
        const char* name;
        std::string url;
        const char* expected;
        std::chrono::milliseconds timeout = 300ms;
    };
    // This one fault serves two cases: the direct request and the one that arrives through the
    // redirect.
    backend.fail(VERSION_ROUTE, Fault::Kind::stall);
    backend.fail(EXE_ROUTE, Fault::Kind::stall_mid_body, 70000);
    backend.redirect("/old/version", backend.url(VERSION_ROUTE));
    const Case cases[] = {
        {"no answer", backend.url(VERSION_ROUTE), "Read timed out: no data for 300 ms"},
        {"stops in the body", backend.url(EXE_ROUTE), "Read timed out: no data for 300 ms"},
        {"silent after a redirect", backend.url("/old/version"), "Read timed out: no data for 300 ms"},
        // libcurl's own connect time-out speaks here, in its own words. Its
        // clock runs through the loading of the CA bundle before the
        // handshake, so it gets a second: at 300 ms a slow load (a loaded
        // machine, a sanitizer build) ran past the client's watchdog, which
        // then spoke first.
        {"TLS handshake never answered", silent_tcp.url("https") + "/x", "SSL connection timeout", 1000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = std::chrono::steady_clock::now();
        std::string message = error_of([&] { net::send(get(c.url, c.timeout)); });
        double elapsed = seconds_since(start);
        const double timeout = std::chrono::duration<double>(c.timeout).count();
        EXPECT_EQ(message, std::string(c.expected) + " (" + c.url + ")");
        EXPECT_GE(elapsed, timeout);
        // The slack keeps the limit below the deadline of twice the time-out in the TLS case, 1.5
        // s against 2 s. In the 300 ms cases the exact text tells the two apart.
        EXPECT_LT(elapsed, timeout + 0.5);
    }
}

TEST_F(HttpClientTest, TimeOutDoesNotLimitASlowButSteadyTransfer) {
    backend.trickle(VERSION_ROUTE, 40, 100ms);  // ~300 bytes: 8 pieces, ~0.7 s
    auto start = std::chrono::steady_clock::now();
    net::Request request = get(backend.url(VERSION_ROUTE), 300ms);
    request.deadline = 5s;  // the default (twice the time-out) would end it
    net::Response response = net::send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_THAT(response.body, HasSubstr("is_mandatory"));
    // More than the 300 ms time-out has passed in all, while each single wait was only 100 ms: the
    // clock starts again whenever data arrives.
    EXPECT_GT(seconds_since(start), 0.5);
}

TEST_F(HttpClientTest, RefusesBodiesLargerThanTheLimit) {
    backend.server().set_executable_body(patterned_body(3 << 20));
    net::Request request = get(backend.url(EXE_ROUTE));
    // 1 MiB against a body of 3 MiB. This limit belongs to send(), which holds the whole body in
    // memory; download() has max_download_bytes instead.
    request.max_body_bytes = 1 << 20;
    EXPECT_THAT(error_of([&] { net::send(request); }), HasSubstr("Response body larger than 1048576 bytes"));
}

TEST_F(HttpClientTest, DecodesCompressedBodies) {
    backend.fail(VERSION_ROUTE, Fault::Kind::gzip_encoded);
    net::Response response = net::send(get(backend.url(VERSION_ROUTE)));
    // The header is passed on as received although the body is already decoded, so a caller must
    // not decode it a second time.
    EXPECT_EQ(response.header("Content-Encoding").value_or(""), "gzip");
    EXPECT_THAT(response.body, HasSubstr("\"version\": \"v1.1.0\""));
}

TEST_F(HttpClientTest, DownloadStreamsTheBodyInChunksOfAtMost64KiB) {
    // The extra 123 bytes make the length no multiple of 64 KiB, so the last chunk cannot be a
    // full one.
    auto body = patterned_body((5 << 20) + 123);
    backend.server().set_executable_body(body);
    Downloaded result = download_all(get(backend.url(EXE_ROUTE)));
    EXPECT_EQ(result.responses, 1);
    EXPECT_FALSE(result.chunk_before_response);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.content_length, body->size());
    EXPECT_LE(result.largest_chunk, 65536u);
    // The body has 5243003 bytes, and the integer division gives 80. Full chunks would need 81, so
    // the bound holds for whatever smaller sizes the client delivers.
    EXPECT_GE(result.chunks, body->size() / 65536);
    EXPECT_TRUE(result.body == *body);
}

TEST_F(HttpClientTest, DownloadWithoutContentLengthReportsNone) {
    auto body = patterned_body(300000);
    backend.server().set_executable_body(body);
    backend.fail(EXE_ROUTE, Fault::Kind::no_content_length);
    Downloaded result = download_all(get(backend.url(EXE_ROUTE)));
    // A missing length must be reported as unknown, not as 0, and must not cut the body short.
    EXPECT_EQ(result.content_length, std::nullopt);
    EXPECT_TRUE(result.body == *body);
}

TEST_F(HttpClientTest, DownloadOfACompressedBodyDeliversMoreThanAnnounced) {
    auto body = std::make_shared<const std::string>(std::string(2 << 20, 'A'));
    backend.server().set_executable_body(body);
    backend.fail(EXE_ROUTE, Fault::Kind::gzip_encoded);
    Downloaded result = download_all(get(backend.url(EXE_ROUTE)));
    ASSERT_TRUE(result.content_length.has_value());
    // Content-Length counts the compressed bytes, while the sink gets the decoded ones. A caller
    // that shows progress or checks completeness cannot take it as the total here.
    EXPECT_LT(*result.content_length, body->size());
    EXPECT_EQ(result.body.size(), body->size());
    // The chunk size is bounded after decoding as well, where a few compressed bytes can grow to a
    // great many.
    EXPECT_LE(result.largest_chunk, 65536u);
}

TEST_F(HttpClientTest, DownloadStopsAtItsLimitWhenNoLengthIsAnnouncedOrTheBodyIsEncoded) {
    // The limit (512 MiB unless set) caps a body without content-length and
    // the decoded bytes of an encoded one; a body of exactly the limit is whole.
    auto body = std::make_shared<const std::string>(std::string(3 << 20, 'A'));
    backend.server().set_executable_body(body);
    for (const Fault::Kind kind : {Fault::Kind::no_content_length, Fault::Kind::gzip_encoded}) {
        SCOPED_TRACE(static_cast<int>(kind));
        backend.fail(EXE_ROUTE, kind);
        net::Request request = get(backend.url(EXE_ROUTE));
        EXPECT_EQ(request.max_download_bytes, std::uint64_t{512} << 20);
        // One byte over 1 MiB, so the number in the error, 1048577, can only come from this
        // setting.
        request.max_download_bytes = (1 << 20) + 1;
        Downloaded result;
        EXPECT_EQ(error_of([&] { result = download_all(request); }),
                  "Response body larger than 1048577 bytes (" + request.url + ")");
        EXPECT_LE(result.body.size(), (1u << 20) + 1);
        // Exactly the size of the body, 3145728 bytes: the limit itself is still allowed, and only
        // a byte beyond it is an error.
        request.max_download_bytes = 3 << 20;
        EXPECT_EQ(download_all(request).body.size(), body->size());
    }
}

TEST_F(HttpClientTest, DownloadStatusErrorsAreRaisedBeforeAnyChunk) {
    // The error has to name the address that gave the 404, the target of the redirect. Transport
    // failures name the address first asked for instead.
    backend.redirect(EXE_ROUTE, backend.url("/files/missing.exe"));
    backend.fail_with_status("/server-error.exe", 500, "<html>Hata</html>", "text/html");
    const std::pair<std::string, std::string> cases[] = {
        {backend.url(EXE_ROUTE), "404 Client Error: Not Found for url: " + backend.url("/files/missing.exe")},
        {backend.url("/server-error.exe"),
         "500 Server Error: Internal Server Error for url: " + backend.url("/server-error.exe")},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        Downloaded result;
        std::string message = error_of([&] { result = download_all(get(url)); });
        EXPECT_EQ(message, expected);
        EXPECT_EQ(result.responses, 0);
        EXPECT_EQ(result.chunks, 0u);
    }
}

// Not derived from any exception class, so it reaches the test only if the client passes on
// foreign exceptions unchanged and does not wrap them in an HttpError.
struct Cancelled {};

TEST_F(HttpClientTest, ASinkThatThrowsCancelsTheDownloadAndItsErrorComesThrough) {
    // 8 MiB are at least 128 chunks of 64 KiB, so the third chunk is far from the end.
    backend.server().set_executable_body(patterned_body(8 << 20));
    int chunks = 0;
    net::DownloadSink sink;
    sink.on_chunk = [&](std::string_view) {
        if (++chunks == 3) throw Cancelled{};
    };
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(net::download(get(backend.url(EXE_ROUTE)), sink), Cancelled);
    // The sink must not be called again after it has thrown; a further call would raise the count
    // to 4.
    EXPECT_EQ(chunks, 3);
    EXPECT_LT(seconds_since(start), 1.0);
}

}  // namespace
}  // namespace velmora::testing
