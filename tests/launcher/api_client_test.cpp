// The backend client against the demo backend on 127.0.0.1: every operation
// over the same kinds of trouble, with its result, its output and its time.
#if VELMORA_HAVE_DEMO

#include "launcher/backend/api_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "support/demo_fixture.hpp"
#include "support/memory_platform.hpp"
#include "support/tls_server.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using demo::Fault;
using launcher::BackendConfig;
using nlohmann::json;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// The routes hold the path alone. Faults are set by this string and recorded requests keep path
// and query apart, so the same constant serves `fail()` and the comparisons with
// `requests[i].path`.
constexpr const char* LIBRARY_ROUTE = "/api/launcher/library";
constexpr const char* VERSION_ROUTE = "/api/launcher/version";
constexpr const char* STORE_ROUTE = "/rest/v1/mod_packages";
constexpr const char* CHANGELOGS_ROUTE = "/rest/v1/changelogs";
constexpr const char* ROADMAP_ROUTE = "/rest/v1/roadmap_items";

// It opens with `<`, which no JSON text can start with, so the parser stops at column 1. The same
// page is served with status 500 and with 200, to separate a bad status from a bad body.
constexpr const char* HTML_ERROR = "<!DOCTYPE html><html><body><h1>500</h1></body></html>";
// The JSON library's message word for word. `line()` compares the whole output, so a library
// release that rewords its errors makes these cases fail without any change in the client.
constexpr const char* NOT_JSON_AT_LT =
    "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - invalid "
    "literal; last read: '<'";
// The same message for the plain text "Kütüphane", whose first byte is `K`.
constexpr const char* NOT_JSON_AT_K =
    "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - invalid "
    "literal; last read: 'K'";
// Starts with the closing quote of the address, so a case joins three pieces: "Invalid URL '" +
// "velmora/api/launcher/library" + NO_SCHEME.
constexpr const char* NO_SCHEME = "': No scheme supplied (expected http:// or https://)";

// Reads the document from the demo data folder, so expectations follow that data instead of
// repeating it. A missing or malformed file makes `json::parse` throw, which fails the calling
// test at that point.
json demo_document(const std::string& name) {
    std::ifstream in(std::string(VELMORA_DEMO_DATA_DIR) + "/" + name);
    return json::parse(in);
}

// One operation over one kind of trouble. `setup` makes the trouble;
// `expected` is the result; `output` matches everything written to `out`.
struct Case {
    // Shown through SCOPED_TRACE beside each failure in the case; otherwise all rows of a table
    // would report the same source lines.
    std::string name;
    // Runs after the config is made and before the operation, and may change the backend, the
    // config or both.
    std::function<void(DemoBackend&, BackendConfig&)> setup;
    // A function and not a plain value, because a fallback can depend on the address that `setup`
    // has just changed. It is given the config as `setup` left it.
    std::function<json(const BackendConfig&)> expected;
    // Matched against the complete output, so an additional line fails a case that uses `line()`
    // or `silent()`.
    Matcher<std::string> output;
};

using Operation = std::function<json(const BackendConfig&, core::DiagnosticSink&)>;

// Demands that nothing at all was written; a lone line break would fail it.
Matcher<std::string> silent() { return Eq(std::string()); }
// Demands exactly one line with its line end, and nothing before or after it.
Matcher<std::string> line(const std::string& text) { return Eq(text + "\n"); }

// Wraps a fixed result for cases whose answer does not depend on the config. The document is
// captured by copy, so the caller's variable may go out of use.
std::function<json(const BackendConfig&)> value(json v) {
    return [v](const BackendConfig&) { return v; };
}

// Runs each case on a fresh demo backend with the test time-outs (400 ms
// per wait) and checks result, output, time, and that the REST key never
// shows.
void run_table(const Operation& operation, const std::vector<Case>& cases, double waits_per_call = 1) {
    // One failing case does not stop the rest: the checks below are EXPECTs, and no state of the
    // backend carries over to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new backend for each case, so a fault or redirect set by one row cannot reach the
        // next.
        DemoBackend backend;
        BackendConfig config = backend.config();
        // Must come before the clock starts: `setup` may take time of its own, and the limit below
        // is meant for the operation alone.
        c.setup(backend, config);
        TextSink out;
        auto start = std::chrono::steady_clock::now();
        json result = operation(config, out);
        // Taken before `expected` is evaluated, since the version table's success case sends a
        // request of its own there.
        double elapsed = seconds_since(start);
        EXPECT_EQ(result, c.expected(config));
        EXPECT_THAT(out.str(), c.output);
        // Checked in every case, including those where the reply itself contains the key.
        EXPECT_EQ(out.str().find(TEST_REST_KEY), std::string::npos);
        // With the default of one wait the limit is 0.4 + 1.0 = 1.4 s; with two waits it is 0.8 +
        // 1.0 = 1.8 s. The full second is slack for a slow machine.
        EXPECT_LT(elapsed, 0.4 * waits_per_call + 1.0);
    }
}

void stall(DemoBackend& b, const char* route) { b.fail(route, Fault::Kind::stall); }

// Points `address` at the self-signed server. Its certificate is refused as
// soon as it arrives, so the launcher's own time-outs cost nothing here and
// keep a slow handshake (a loaded machine, a sanitizer build) from ending the
// case first.
void self_signed(BackendConfig& c, std::string& address, std::string url) {
    // `address` has to be a reference to one of the fields of `c`, such as `c.api_base_url`. Given
    // any other string, the operation would go on talking to the demo backend.
    address = std::move(url);
    // Replaces the 400 ms test values with the type's defaults.
    c.timeouts = launcher::BackendTimeouts{};
}

// Ends just before the port number, which differs from run to run; a case either appends
// `refusing.port()` or matches only this start.
const char* const REFUSED_PREFIX = "Failed to connect to 127.0.0.1 port ";

// ---------------------------------------------------------------------------
// fetch_user_library

TEST(ApiClientLibraryTest, FallbacksAndLines) {
    // In this JSON library a braced list of pairs whose first items are strings becomes an object,
    // so this is `{"library":[]}` and not a nested array.
    const json empty = {{"library", json::array()}};
    const std::string e = "Library fetch error: ";
    // Declared before the table because the cases capture it by reference. It has to live until
    // `run_table` returns, so that its address and port stay those named in the expected text.
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    SelfSignedTlsServer tls;
    // The body is parsed whatever the status: a 500 with JSON falls back in silence, while a 500
    // with an HTML page also writes the parser's message. A 200 with valid JSON of another shape
    // is returned as it came, so code that uses the result cannot count on a `library` field.
    std::vector<Case> cases = {
        {"success", [](DemoBackend&, BackendConfig&) {}, value(demo_document("library.json")), silent()},
        {"401 with a JSON body",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(LIBRARY_ROUTE, 401, R"({"error":"Oturum yok"})"); },
         value(empty), silent()},
        {"500 with a JSON body",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(LIBRARY_ROUTE, 500, R"({"error":"Sunucu"})"); },
         value(empty), silent()},
        {"500 with an HTML page",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(LIBRARY_ROUTE, 500, HTML_ERROR, "text/html"); },
         value(empty), line(e + NOT_JSON_AT_LT)},
        {"200 that is not JSON",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(LIBRARY_ROUTE, 200, "Kütüphane", "text/plain"); },
         value(empty), line(e + NOT_JSON_AT_K)},
        {"200 with an unexpected shape",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(LIBRARY_ROUTE, 200, R"([1,"iki",null])"); },
         value(json::parse(R"([1,"iki",null])")), silent()},
        {"redirect to the answer",
         [](DemoBackend& b, BackendConfig& c) {
             // Status 307 makes the client repeat the POST with its body at the new address. After
             // a 301 or 302 many clients switch to GET, which would be another request than the
             // one this route expects.
             b.redirect("/eski/api/launcher/library", b.url(LIBRARY_ROUTE), 307);
             // The client appends its route to this base and so asks for
             // `/eski/api/launcher/library`, the path redirected above.
             c.api_base_url = b.url("/eski");
         },
         value(demo_document("library.json")), silent()},
        {"endless redirects",
         [](DemoBackend& b, BackendConfig&) { b.fail(LIBRARY_ROUTE, Fault::Kind::redirect_loop); },
         value(empty), Matcher<std::string>(AllOf(StartsWith(e + "Maximum (10) redirects followed ("), EndsWith(")\n")))},
        {"never answers", [](DemoBackend& b, BackendConfig&) { stall(b, LIBRARY_ROUTE); }, value(empty),
         Matcher<std::string>(AllOf(StartsWith(e + "Read timed out: no data for 400 ms (http://127.0.0.1:"),
                                    EndsWith("/api/launcher/library)\n")))},
        {"stops in the middle of the body",
         [](DemoBackend& b, BackendConfig&) { b.fail(LIBRARY_ROUTE, Fault::Kind::stall_mid_body, 12); },
         value(empty), Matcher<std::string>(StartsWith(e + "Read timed out: no data for 400 ms"))},
        {"closes in the middle of the body",
         [](DemoBackend& b, BackendConfig&) { b.fail(LIBRARY_ROUTE, Fault::Kind::close_mid_body, 12); },
         value(empty), Matcher<std::string>(StartsWith(e + "transfer closed with "))},
        {"connection refused", [&](DemoBackend&, BackendConfig& c) { c.api_base_url = refusing.url(); }, value(empty),
         Matcher<std::string>(AllOf(StartsWith(e + REFUSED_PREFIX + std::to_string(refusing.port())),
                                    EndsWith("Couldn't connect to server (" + refusing.url() + LIBRARY_ROUTE + ")\n")))},
        {"empty API address", [](DemoBackend&, BackendConfig& c) { c.api_base_url = ""; }, value(empty),
         line(e + "Invalid URL '/api/launcher/library" + NO_SCHEME)},
        {"API address that is not an address", [](DemoBackend&, BackendConfig& c) { c.api_base_url = "velmora"; },
         value(empty), line(e + "Invalid URL 'velmora/api/launcher/library" + NO_SCHEME)},
        {"API address ending in a slash",
         [](DemoBackend& b, BackendConfig& c) { c.api_base_url = b.base_url() + "/"; }, value(empty),
         line(e + NOT_JSON_AT_LT)},  // the site's HTML 404 page for //api/...
        {"self-signed HTTPS",
         [&](DemoBackend&, BackendConfig& c) { self_signed(c, c.api_base_url, tls.base_url()); }, value(empty),
         Matcher<std::string>(AllOf(StartsWith(e + "SSL certificate problem: self-signed certificate"),
                                    EndsWith("(" + tls.base_url() + LIBRARY_ROUTE + ")\n")))},
    };
    // The lambda supplies a default identity, since the table is about replies; the test below
    // checks the identity that is sent.
    run_table(
        [](const BackendConfig& c, core::DiagnosticSink& out) { return launcher::fetch_user_library(c, {}, out); },
        cases);
    // Zero shows that the client broke off during the handshake, before any HTTP request, and so
    // before the identity could go out.
    EXPECT_EQ(tls.requests_answered(), 0);
}

// Looks at the request as the backend recorded it, not at the result. The identity goes out in the
// body, and the key used for the REST routes must not travel with it under any header name.
TEST(ApiClientLibraryTest, PostsTheIdentityAsJsonWithoutTheRestHeaders) {
    DemoBackend backend;
    BackendConfig config = backend.config();
    // Only the machine id is set here; the other three values in the expected body are the type's
    // defaults.
    launcher::UserIdentity identity;
    identity.machine_id = "0123456789abcdef0123456789abcdef";
    TextSink out;
    launcher::fetch_user_library(config, identity, out);

    auto requests = backend.server().requests();
    // ASSERT, because the lines below index `requests[0]`.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, LIBRARY_ROUTE);
    // Compared as text, so the order of the keys and the absence of blanks count. `machine_id`
    // stands last, which is not the alphabetical order a plain `nlohmann::json` object would
    // write.
    EXPECT_EQ(requests[0].body,
              R"({"launcher_version":"v1.1.0","platform":"windows","steam_app_id":"491560",)"
              R"("machine_id":"0123456789abcdef0123456789abcdef"})");
    // Collects each header with this name instead of stopping at the first, so a second
    // Content-Type, for instance a default added next to the client's own, fails the check.
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& header : requests[0].headers) {
        EXPECT_NE(header.first, "apikey");
        EXPECT_NE(header.first, "Authorization");
        EXPECT_EQ(header.second.find(TEST_REST_KEY), std::string::npos);
        if (header.first == "Content-Type") named.push_back(header);
    }
    EXPECT_THAT(named, ::testing::ElementsAre(std::pair<std::string, std::string>("Content-Type", "application/json")));
}

// ---------------------------------------------------------------------------
// fetch_store_packages

TEST(ApiClientStoreTest, FallbacksAndLines) {
    const json none = json::array();
    const std::string e = "Store fetch error: ";
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    SelfSignedTlsServer tls;
    // The expected rows are filtered here because the client asks for `is_active=eq.true`. Arrays
    // compare in order, so the active rows of the demo file must stand in the order in which the
    // backend serves them.
    json active = json::array();
    for (const json& row : demo_document("mod_packages.json"))
        if (row.at("is_active") == true) active.push_back(row);
    // Here the status is looked at first: a 500 with an HTML page stays silent, and the same page
    // with status 200 produces the parser's line. The library call writes a line in both
    // situations, so the two tables cannot share their expectations.
    std::vector<Case> cases = {
        {"success", [](DemoBackend&, BackendConfig&) {}, value(active), silent()},
        {"wrong key: 401", [](DemoBackend&, BackendConfig& c) { c.rest_key = "not-the-key"; }, value(none), silent()},
        {"no key: 401", [](DemoBackend&, BackendConfig& c) { c.rest_key.clear(); }, value(none), silent()},
        {"500 with an HTML page",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(STORE_ROUTE, 500, HTML_ERROR, "text/html"); },
         value(none), silent()},
        {"200 that is not JSON",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(STORE_ROUTE, 200, HTML_ERROR, "text/html"); },
         value(none), line(e + NOT_JSON_AT_LT)},
        {"200 with an unexpected shape",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(STORE_ROUTE, 200, R"({"title":"tek"})"); },
         value(json{{"title", "tek"}}), silent()},
        {"redirect to the answer",
         [](DemoBackend& b, BackendConfig& c) {
             // A redirect target replaces the whole address, query included, so the query has to
             // be written out again for the filtered and ordered rows to come back.
             b.redirect("/eski/rest/v1/mod_packages",
                        b.url("/rest/v1/mod_packages?select=*&is_active=eq.true&order=display_order.asc"));
             // The store reads from `rest_url`, not `api_base_url`; changing the latter would
             // leave this request untouched.
             c.rest_url = b.url("/eski/rest/v1");
         },
         value(active), silent()},
        {"endless redirects", [](DemoBackend& b, BackendConfig&) { b.fail(STORE_ROUTE, Fault::Kind::redirect_loop); },
         value(none), Matcher<std::string>(StartsWith(e + "Maximum (10) redirects followed ("))},
        {"never answers", [](DemoBackend& b, BackendConfig&) { stall(b, STORE_ROUTE); }, value(none),
         Matcher<std::string>(AllOf(StartsWith(e + "Read timed out: no data for 400 ms (http://127.0.0.1:"),
                                    EndsWith("/rest/v1/mod_packages?select=*&is_active=eq.true&order=display_order.asc)\n")))},
        {"closes in the middle of the body",
         [](DemoBackend& b, BackendConfig&) { b.fail(STORE_ROUTE, Fault::Kind::close_mid_body, 40); }, value(none),
         Matcher<std::string>(StartsWith(e + "transfer closed with "))},
        {"connection refused", [&](DemoBackend&, BackendConfig& c) { c.rest_url = refusing.url() + "/rest/v1"; },
         value(none), Matcher<std::string>(AllOf(StartsWith(e + REFUSED_PREFIX), HasSubstr("Couldn't connect to server")))},
        {"self-signed HTTPS",
         [&](DemoBackend&, BackendConfig& c) { self_signed(c, c.rest_url, tls.base_url() + "/rest/v1"); },
         value(none), Matcher<std::string>(StartsWith(e + "SSL certificate problem: self-signed certificate"))},
        {"an error body that echoes the key",
         [](DemoBackend& b, BackendConfig&) {
             // A quoted string with a raw control character is invalid JSON. The parser's message
             // quotes what it has read so far, which by then includes the key, so the client has
             // to mask the text before writing the line.
             b.fail_with_status(STORE_ROUTE, 200, std::string("\"") + TEST_REST_KEY + "\x01\"", "text/plain");
         },
         value(none), Matcher<std::string>(AllOf(StartsWith(e), HasSubstr("[hidden]")))},
    };
    // The function already has the shape of an Operation, so no lambda is needed.
    run_table(launcher::fetch_store_packages, cases);
    EXPECT_EQ(tls.requests_answered(), 0);
}

// A key that is part of its own mask, or the whole error text: the store's
// line still comes at once, with every occurrence hidden exactly once.
TEST(ApiClientStoreTest, AKeyInsideItsOwnMaskIsHiddenInOnePass) {
    const std::string e = "Store fetch error: ";
    const std::string error = NOT_JSON_AT_LT;
    // Builds the expected text for a key of one character by replacing each occurrence in the
    // original message once. With the key `]`, "parse_error.101]" becomes
    // "parse_error.101[hidden]", and the `]` of the mask stays.
    auto each_char_hidden = [&](char key) {
        std::string text;
        for (char c : error) text += c == key ? std::string("[hidden]") : std::string(1, c);
        return text;
    };
    // The keys `[hidden]` and `hid` occur in the mask but not in the message, so the text must
    // come out unchanged. The empty key must hide nothing, although a search for an empty string
    // matches at every position. A key equal to the whole message leaves only the mask.
    const struct {
        std::string key;
        // What follows the "Store fetch error: " prefix, without the line end.
        std::string detail;
    } cases[] = {
        {"e", each_char_hidden('e')},
        {"]", each_char_hidden(']')},
        {"[hidden]", error},
        {"hid", error},
        {error, "[hidden]"},
        {"", error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("key: " + c.key);
        DemoBackend backend(c.key);
        BackendConfig config = backend.config();
        config.rest_key = c.key;
        backend.fail_with_status(STORE_ROUTE, 200, HTML_ERROR, "text/html");
        TextSink out;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(launcher::fetch_store_packages(config, out), json::array());
        // The limit matters as much as the text. With the key `e`, a loop that searches its own
        // output again would find the `e` in each mask it had just inserted and never finish.
        EXPECT_LT(seconds_since(start), 0.4 + 1.0);
        EXPECT_EQ(out.str(), e + c.detail + "\n");
    }
}

TEST(ApiClientRestTest, SendsTheThreeRestHeadersLastAndInOrderWithTheLaunchersQueries) {
    DemoBackend backend;
    BackendConfig config = backend.config();
    TextSink out;
    // The store call sends one request and the news call two, changelogs before roadmap. The
    // backend records them in that order, and `expected` below is indexed by it.
    launcher::fetch_store_packages(config, out);
    launcher::fetch_live_news_and_roadmap(config);

    auto requests = backend.server().requests();
    // ASSERT, because the loop indexes three entries.
    ASSERT_EQ(requests.size(), 3u);
    // These strings are the exact queries on the wire. `limit=5` is also why the news test cuts
    // its expected changelogs to five.
    const std::pair<const char*, const char*> expected[] = {
        {STORE_ROUTE, "select=*&is_active=eq.true&order=display_order.asc"},
        {CHANGELOGS_ROUTE, "select=*&order=release_date.desc&limit=5"},
        {ROADMAP_ROUTE, "select=*&order=display_order.asc"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].path, expected[i].first);
        EXPECT_EQ(requests[i].query, expected[i].second);
        EXPECT_EQ(requests[i].body, "");
        const auto& headers = requests[i].headers;
        // Guards `headers.end() - 3` below, which would be invalid on a shorter list.
        ASSERT_GE(headers.size(), 3u);
        // The client's defaults come first; the REST headers close the list.
        std::vector<std::pair<std::string, std::string>> last_three(headers.end() - 3, headers.end());
        // The match depends on order and on exact spelling, so a default header added after the
        // REST ones fails here even if all three are present.
        EXPECT_THAT(last_three, ::testing::ElementsAre(
                                    std::pair<std::string, std::string>("apikey", TEST_REST_KEY),
                                    std::pair<std::string, std::string>("Authorization",
                                                                        std::string("Bearer ") + TEST_REST_KEY),
                                    std::pair<std::string, std::string>("Content-Type", "application/json")));
    }
}

// Checks the header list without a server. The key must appear unchanged, dots included, once bare
// and once after "Bearer ".
TEST(ApiClientRestTest, HeaderSetIsBuiltFromTheConfiguredKey) {
    BackendConfig config;
    config.rest_key = "k.e.y";
    net::Headers headers = launcher::get_headers(config);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].name, "apikey");
    EXPECT_EQ(headers[0].value, "k.e.y");
    EXPECT_EQ(headers[1].name, "Authorization");
    EXPECT_EQ(headers[1].value, "Bearer k.e.y");
    EXPECT_EQ(headers[2].name, "Content-Type");
    EXPECT_EQ(headers[2].value, "application/json");
}

// ---------------------------------------------------------------------------
// fetch_live_news_and_roadmap

TEST(ApiClientNewsTest, EachHalfFallsBackSilentlyOnItsOwn) {
    json changelogs = demo_document("changelogs.json");
    // Repeats on the demo file what the query asks of the backend: newest first. The dates are
    // compared as JSON values, and `std::sort` does not keep the order of equal ones, so the demo
    // dates should differ.
    std::sort(changelogs.begin(), changelogs.end(),
              [](const json& a, const json& b) { return a.at("release_date") > b.at("release_date"); });
    // Needs at least five entries in the demo file; with fewer, `begin() + 5` would lie past the
    // end.
    changelogs.erase(changelogs.begin() + 5, changelogs.end());
    const json roadmap = demo_document("roadmap_items.json");
    const json none = json::array();
    // Gives the two halves the form in which the operation below returns them. `json::array` is
    // explicit because a bare braced list can be read as an object, depending on its contents.
    auto pair = [](json a, json b) { return value(json::array({std::move(a), std::move(b)})); };
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    SelfSignedTlsServer tls;
    std::vector<Case> cases = {
        {"both succeed", [](DemoBackend&, BackendConfig&) {}, pair(changelogs, roadmap), silent()},
        {"changelogs 500, roadmap succeeds",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(CHANGELOGS_ROUTE, 500, R"({"message":"x"})"); },
         pair(none, roadmap), silent()},
        {"changelogs never answer, roadmap succeeds",
         [](DemoBackend& b, BackendConfig&) { stall(b, CHANGELOGS_ROUTE); }, pair(none, roadmap), silent()},
        {"changelogs succeed, roadmap is not JSON",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(ROADMAP_ROUTE, 200, HTML_ERROR, "text/html"); },
         pair(changelogs, none), silent()},
        {"both never answer",
         [](DemoBackend& b, BackendConfig&) {
             // With both routes stalled, each request waits its own 400 ms, one after the other.
             // This is the case that needs the larger time limit.
             stall(b, CHANGELOGS_ROUTE);
             stall(b, ROADMAP_ROUTE);
         },
         pair(none, none), silent()},
        {"wrong key: both 401", [](DemoBackend&, BackendConfig& c) { c.rest_key = "not-the-key"; }, pair(none, none),
         silent()},
        {"unexpected shapes are handed on",
         [](DemoBackend& b, BackendConfig&) {
             // A bare number and an object are both valid JSON, so they come back as they are;
             // code using the result has to cope with a half that is not an array.
             b.fail_with_status(CHANGELOGS_ROUTE, 200, "42");
             b.fail_with_status(ROADMAP_ROUTE, 200, R"({"a":1})");
         },
         pair(42, json{{"a", 1}}), silent()},
        {"connection refused", [&](DemoBackend&, BackendConfig& c) { c.rest_url = refusing.url() + "/rest/v1"; },
         pair(none, none), silent()},
        {"self-signed HTTPS",
         [&](DemoBackend&, BackendConfig& c) { self_signed(c, c.rest_url, tls.base_url() + "/rest/v1"); },
         pair(none, none), silent()},
    };
    // The 2 allows for two waits in a row. The news call takes no sink, so nothing could reach the
    // output here and `silent()` suits each case.
    run_table(
        [](const BackendConfig& c, core::DiagnosticSink&) {
            auto [first, second] = launcher::fetch_live_news_and_roadmap(c);
            return json::array({first, second});
        },
        cases, 2);
}

// ---------------------------------------------------------------------------
// check_launcher_version

TEST(ApiClientVersionTest, FallbacksAndLines) {
    const std::string e = "Version check error: ";
    // The fallback names v1.1.0 as both the newest and the minimum version and is not mandatory,
    // so a failed check asks for no update. The download address is built from whatever base is
    // configured: the base "a b" gives "a b/Velmora_Launcher.exe", the empty one
    // "/Velmora_Launcher.exe".
    auto fallback = [](const BackendConfig& c) {
        return json{{"version", "v1.1.0"},
                    {"min_required_version", "v1.1.0"},
                    {"is_mandatory", false},
                    {"download_url", c.api_base_url + "/Velmora_Launcher.exe"}};
    };
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    SelfSignedTlsServer tls;
    // As with the store, an error status falls back in silence even when its body is HTML, and
    // only a failed transfer or an unreadable 200 writes a line. A 200 with valid JSON is returned
    // without a check of its shape.
    std::vector<Case> cases = {
        {"success", [](DemoBackend&, BackendConfig&) {},
         [](const BackendConfig& c) {
             // The file holds the fixed part of the record; the fields set below depend on the
             // running backend.
             json record = demo_document("version.json");
             record["download_url"] = c.api_base_url + "/Velmora_Launcher.exe";
             // A second, direct request fetches the values that the server fills in. Comparing
             // with them shows that the client passes both fields on unchanged, not that the
             // digest or signature is correct.
             net::Request again;
             again.url = c.api_base_url + VERSION_ROUTE;
             const json served = json::parse(net::send(again).body);
             record["sha256_hash"] = served.at("sha256_hash");
             record["signature"] = served.at("signature");  // filled in by the server, like the digest
             return record;
         },
         silent()},
        {"404 with a JSON body",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(VERSION_ROUTE, 404, R"({"error":"yok"})"); },
         fallback, silent()},
        {"500 with an HTML page",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(VERSION_ROUTE, 500, HTML_ERROR, "text/html"); },
         fallback, silent()},
        {"200 that is not JSON",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(VERSION_ROUTE, 200, HTML_ERROR, "text/html"); },
         fallback, line(e + NOT_JSON_AT_LT)},
        {"200 with an unexpected shape",
         [](DemoBackend& b, BackendConfig&) { b.fail_with_status(VERSION_ROUTE, 200, R"(["v9.9.9"])"); },
         value(json::array({"v9.9.9"})), silent()},
        {"redirect to the answer",
         [](DemoBackend& b, BackendConfig&) {
             // The reply has a single field, and the expected result has only that field too: the
             // client does not complete a live record from the fallback.
             b.fail_with_status("/v2/api/launcher/version", 200, R"({"version":"v1.2.0"})");
             b.redirect(VERSION_ROUTE, b.url("/v2/api/launcher/version"), 301);
         },
         value(json{{"version", "v1.2.0"}}), silent()},
        {"endless redirects",
         [](DemoBackend& b, BackendConfig&) { b.fail(VERSION_ROUTE, Fault::Kind::redirect_loop); }, fallback,
         Matcher<std::string>(StartsWith(e + "Maximum (10) redirects followed ("))},
        {"never answers", [](DemoBackend& b, BackendConfig&) { stall(b, VERSION_ROUTE); }, fallback,
         Matcher<std::string>(AllOf(StartsWith(e + "Read timed out: no data for 400 ms (http://127.0.0.1:"),
                                    EndsWith("/api/launcher/version)\n")))},
        {"stops in the middle of the body",
         [](DemoBackend& b, BackendConfig&) { b.fail(VERSION_ROUTE, Fault::Kind::stall_mid_body, 30); }, fallback,
         Matcher<std::string>(StartsWith(e + "Read timed out: no data for 400 ms"))},
        {"connection refused", [&](DemoBackend&, BackendConfig& c) { c.api_base_url = refusing.url(); }, fallback,
         Matcher<std::string>(AllOf(StartsWith(e + REFUSED_PREFIX), HasSubstr("Couldn't connect to server")))},
        {"empty API address", [](DemoBackend&, BackendConfig& c) { c.api_base_url = ""; }, fallback,
         line(e + "Invalid URL '/api/launcher/version" + NO_SCHEME)},
        {"API address that is not an address", [](DemoBackend&, BackendConfig& c) { c.api_base_url = "a b"; },
         fallback, line(e + "Invalid URL 'a b/api/launcher/version" + NO_SCHEME)},
        {"API address with a line break",
         [](DemoBackend& b, BackendConfig& c) { c.api_base_url = b.base_url() + "\n"; }, fallback,
         Matcher<std::string>(AllOf(StartsWith(e), EndsWith("\\n/api/launcher/version)\n")))},  // escaped
        {"API address ending in a slash (the site's 404 page)",
         [](DemoBackend& b, BackendConfig& c) { c.api_base_url = b.base_url() + "/"; }, fallback, silent()},
        {"self-signed HTTPS",
         [&](DemoBackend&, BackendConfig& c) { self_signed(c, c.api_base_url, tls.base_url()); }, fallback,
         Matcher<std::string>(StartsWith(e + "SSL certificate problem: self-signed certificate"))},
    };
    // `c.expected` runs after the operation but while the case's backend is still up, which the
    // additional request of the success case relies on.
    run_table(launcher::check_launcher_version, cases);
}

// The client joins base and route as they stand: a base ending in `/` plus "/api/launcher/version"
// gives the path "//api/launcher/version". The backend has nothing there, so the record is the
// fallback, and its download address shows the same double slash.
TEST(ApiClientVersionTest, AddressEndingInASlashIsNotTrimmed) {
    DemoBackend backend;
    BackendConfig config = backend.config();
    config.api_base_url = backend.base_url() + "/";
    TextSink out;
    json record = launcher::check_launcher_version(config, out);
    EXPECT_EQ(record.at("download_url"), backend.base_url() + "//Velmora_Launcher.exe");
    auto requests = backend.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "//api/launcher/version");
    // The version check carries neither the key nor a Content-Type, unlike the REST reads, which
    // send all three headers.
    for (const auto& [name, v] : requests[0].headers) {
        EXPECT_NE(name, "apikey");
        EXPECT_NE(name, "Authorization");
        EXPECT_NE(name, "Content-Type");
    }
}

// ---------------------------------------------------------------------------
// The real time-outs, one stalled server per operation (these take 5-10 s).

void expect_gives_up_within(const std::function<void(const BackendConfig&)>& operation,
                            const std::function<void(DemoBackend&)>& setup, double seconds) {
    // Each call has its own backend, and the caller's `setup` decides which route hangs.
    DemoBackend backend;
    BackendConfig config = backend.config();
    // Has to follow `backend.config()`, which fills in the short test values. Without this line
    // the operation would give up after 400 ms and miss the lower limit.
    config.timeouts = {};  // the launcher's own values
    setup(backend);
    auto start = std::chrono::steady_clock::now();
    operation(config);
    double elapsed = seconds_since(start);
    // The lower limit catches an operation that fails early for some other reason; the upper one,
    // a second later, catches a retry or a longer wait.
    EXPECT_GE(elapsed, seconds);
    EXPECT_LT(elapsed, seconds + 1.0);
}

// The sink is captured by reference and read afterwards, so the message can be checked as well as
// the time: both must say 8 s.
TEST(ApiClientTimeOutTest, LibraryGivesUpAfterEightSeconds) {
    TextSink out;
    expect_gives_up_within([&](const BackendConfig& c) { launcher::fetch_user_library(c, {}, out); },
                           [](DemoBackend& b) { stall(b, LIBRARY_ROUTE); }, 8.0);
    EXPECT_THAT(out.str(), HasSubstr("Library fetch error: Read timed out: no data for 8 s"));
}

// The body begins and then stops, so some data has arrived. The limit is on silence, and the full
// 6 s still pass after the last byte.
TEST(ApiClientTimeOutTest, StoreGivesUpAfterSixSeconds) {
    TextSink out;
    expect_gives_up_within([&](const BackendConfig& c) { launcher::fetch_store_packages(c, out); },
                           [](DemoBackend& b) { b.fail(STORE_ROUTE, Fault::Kind::stall_mid_body, 25); }, 6.0);
    EXPECT_THAT(out.str(), HasSubstr("Store fetch error: Read timed out: no data for 6 s"));
}

// Two requests one after the other at 5 s each make 10 s. Sending them at the same time would end
// near 5 s and fail the lower limit.
TEST(ApiClientTimeOutTest, NewsGivesUpAfterFiveSecondsPerRequest) {
    expect_gives_up_within([](const BackendConfig& c) { launcher::fetch_live_news_and_roadmap(c); },
                           [](DemoBackend& b) {
                               stall(b, CHANGELOGS_ROUTE);
                               stall(b, ROADMAP_ROUTE);
                           },
                           10.0);
}

TEST(ApiClientTimeOutTest, VersionCheckGivesUpAfterFiveSeconds) {
    TextSink out;
    expect_gives_up_within([&](const BackendConfig& c) { launcher::check_launcher_version(c, out); },
                           [](DemoBackend& b) { stall(b, VERSION_ROUTE); }, 5.0);
    EXPECT_THAT(out.str(), HasSubstr("Version check error: Read timed out: no data for 5 s"));
}

// Data every 2 s keeps restarting the 8 s limit on silence, so that limit never fires. What ends
// the call is a second limit of 16 s on the whole request, twice the configured 8 s.
TEST(ApiClientTimeOutTest, LibraryGivesUpAtItsDeadlineAgainstAServerDrippingEveryTwoSeconds) {
    TextSink out;
    // Declared outside the lambda because `expect_gives_up_within` takes an operation without a
    // result.
    launcher::Fetched fetched;
    expect_gives_up_within(
        [&](const BackendConfig& c) { fetched = launcher::fetch_user_library_outcome(c, {}, out); },
        [](DemoBackend& b) { b.trickle(LIBRARY_ROUTE, 1, 2000ms); }, 16.0);
    EXPECT_EQ(fetched.value, json({{"library", json::array()}}));
    // Silence and the overall deadline share this outcome; only the text tells them apart, "Read
    // timed out" against "Request timed out".
    EXPECT_EQ(fetched.outcome, launcher::FetchOutcome::timed_out);
    EXPECT_THAT(out.str(), AllOf(StartsWith("Library fetch error: Request timed out: no complete answer within 16 s "
                                            "(http://127.0.0.1:"),
                                 EndsWith("/api/launcher/library)\n")));
}

// ---------------------------------------------------------------------------
// Outcomes: each read's value as above, and whether it is the live reply or
// the fallback after a failure, and which.

using launcher::FetchOutcome;
using OutcomeRead = std::function<launcher::Fetched(const BackendConfig&, core::DiagnosticSink&, net::AbortFlag)>;

// A kind of trouble without a route of its own, so that one table can be run against each of the
// three reads.
struct OutcomeCase {
    const char* name;
    std::function<void(DemoBackend&, BackendConfig&, const char* route)> setup;
    FetchOutcome library;  // the same trouble gives the same outcome to every read
    // When set, the read gets a flag that is raised 200 ms after it is made; otherwise it gets
    // none.
    bool raise_abort = false;
};

// The caller and the thread share ownership of the flag, so it stays valid whichever finishes
// first. The thread is handed back through `raiser`, and the caller must join it: destroying a
// `std::thread` that is still joinable ends the process. For the same reason `raiser` must be
// empty on entry.
std::shared_ptr<std::atomic<bool>> raise_later(std::chrono::milliseconds after, std::thread& raiser) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    raiser = std::thread([flag, after] {
        std::this_thread::sleep_for(after);
        flag->store(true);
    });
    return flag;
}

TEST(ApiClientOutcomeTest, EachReadTellsALiveReplyFromAFallbackAndWhy) {
    // Brings the three reads to one signature and pairs each with its route and fallback, so the
    // loops below need no special cases.
    const struct {
        const char* name;
        const char* route;
        OutcomeRead read;
        // Takes the config because the version fallback contains the configured address; the other
        // two ignore it.
        std::function<json(const BackendConfig&)> fallback;
    } reads[] = {
        {"library", LIBRARY_ROUTE,
         [](const BackendConfig& c, core::DiagnosticSink& out, net::AbortFlag abort) {
             return launcher::fetch_user_library_outcome(c, {}, out, std::move(abort));
         },
         value({{"library", json::array()}})},
        {"store", STORE_ROUTE,
         [](const BackendConfig& c, core::DiagnosticSink& out, net::AbortFlag abort) {
             return launcher::fetch_store_packages_outcome(c, out, std::move(abort));
         },
         value(json::array())},
        {"version", VERSION_ROUTE,
         [](const BackendConfig& c, core::DiagnosticSink& out, net::AbortFlag abort) {
             return launcher::check_launcher_version_outcome(c, out, std::move(abort));
         },
         launcher::fallback_version_record},
    };
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    // The status outranks the body: a 500 with an HTML page counts as `error_status` for each
    // read, although the library call also writes a parser message for it. The dripping case sends
    // data every 150 ms, well inside the 400 ms limit on silence, so only the overall deadline of
    // 800 ms can end it.
    const OutcomeCase cases[] = {
        {"success", [](DemoBackend&, BackendConfig&, const char*) {}, FetchOutcome::live},
        {"500 with a JSON body",
         [](DemoBackend& b, BackendConfig&, const char* r) { b.fail_with_status(r, 500, R"({"error":"Sunucu"})"); },
         FetchOutcome::error_status},
        {"401 with a JSON body",
         [](DemoBackend& b, BackendConfig&, const char* r) { b.fail_with_status(r, 401, R"({"error":"Oturum"})"); },
         FetchOutcome::error_status},
        {"500 with an HTML page",
         [](DemoBackend& b, BackendConfig&, const char* r) { b.fail_with_status(r, 500, HTML_ERROR, "text/html"); },
         FetchOutcome::error_status},
        {"200 that is not JSON",
         [](DemoBackend& b, BackendConfig&, const char* r) { b.fail_with_status(r, 200, HTML_ERROR, "text/html"); },
         FetchOutcome::invalid_body},
        {"never answers", [](DemoBackend& b, BackendConfig&, const char* r) { stall(b, r); }, FetchOutcome::timed_out},
        {"drips past the deadline",
         [](DemoBackend& b, BackendConfig&, const char* r) { b.trickle(r, 1, 150ms); }, FetchOutcome::timed_out},
        {"closes in the middle of the body",
         [](DemoBackend& b, BackendConfig&, const char* r) { b.fail(r, Fault::Kind::close_mid_body, 12); },
         FetchOutcome::transport_error},
        {"connection refused",
         [&](DemoBackend&, BackendConfig& c, const char*) {
             // Both bases are redirected because library and version use the first and the store
             // the second; with only one changed, some read would still succeed.
             c.api_base_url = refusing.url();
             c.rest_url = refusing.url() + "/rest/v1";
         },
         FetchOutcome::transport_error},
        {"aborted while the server is silent", [](DemoBackend& b, BackendConfig&, const char* r) { stall(b, r); },
         FetchOutcome::aborted, true},
    };
    for (const auto& read : reads) {
        for (const OutcomeCase& c : cases) {
            SCOPED_TRACE(std::string(read.name) + ": " + c.name);
            DemoBackend backend;
            BackendConfig config = backend.config();
            c.setup(backend, config, read.route);
            // Stays empty unless the case raises an abort, which is why the join below asks
            // `joinable()` first.
            std::thread raiser;
            net::AbortFlag abort = c.raise_abort ? raise_later(200ms, raiser) : nullptr;
            TextSink out;
            const auto start = std::chrono::steady_clock::now();
            const launcher::Fetched fetched = read.read(config, out, abort);
            const double elapsed = seconds_since(start);
            // Comes after the time is taken, so waiting for the thread is not counted, and before
            // the end of the iteration, where the thread object is destroyed.
            if (raiser.joinable()) raiser.join();
            EXPECT_EQ(fetched.outcome, c.library);
            EXPECT_EQ(fetched.live(), c.library == FetchOutcome::live);
            // A live value differs for each read and is checked in the tables above; here only the
            // fallback is compared.
            if (!fetched.live()) {
                EXPECT_EQ(fetched.value, read.fallback(config));
            }
            if (c.raise_abort) {
                EXPECT_EQ(out.str(), "");  // the caller has gone: nothing to report
                // The flag goes up at 200 ms and the read has 300 ms to notice it. The outcome
                // checked above is what separates this from the 400 ms time-out, which could also
                // end within this limit.
                EXPECT_LT(elapsed, 0.2 + 0.3);
            }
            // Twice the 400 ms test wait, which is the overall deadline, plus a second of slack.
            EXPECT_LT(elapsed, 0.8 + 1.0);
        }
    }
}

TEST(ApiClientOutcomeTest, NewsHalvesHaveTheirOwnOutcomesAndAnAbortSkipsTheSecond) {
    DemoBackend backend;
    BackendConfig config = backend.config();
    // Only the first half fails, so the roadmap request must still be sent and come back live.
    backend.fail_with_status(CHANGELOGS_ROUTE, 500, R"({"message":"x"})");
    launcher::NewsFetched news = launcher::fetch_live_news_and_roadmap_outcome(config);
    EXPECT_EQ(news.changelogs.outcome, FetchOutcome::error_status);
    EXPECT_EQ(news.changelogs.value, json::array());
    EXPECT_EQ(news.roadmap.outcome, FetchOutcome::live);
    EXPECT_EQ(news.roadmap.value, demo_document("roadmap_items.json"));

    // From here the changelogs route hangs instead of answering 500, so the first request is still
    // open when the flag goes up.
    stall(backend, CHANGELOGS_ROUTE);
    // Drops the two requests of the first fetch; the count at the end is about the second one
    // alone.
    backend.server().clear_requests();
    std::thread raiser;
    auto abort = raise_later(200ms, raiser);
    const auto start = std::chrono::steady_clock::now();
    news = launcher::fetch_live_news_and_roadmap_outcome(config, abort);
    // 200 ms until the flag plus 300 ms to react. A roadmap request that waited for an answer
    // would add to this time.
    EXPECT_LT(seconds_since(start), 0.5);
    raiser.join();
    EXPECT_EQ(news.changelogs.outcome, FetchOutcome::aborted);
    // The second half reports the abort even though it was never asked for, and its value is still
    // the usual empty array.
    EXPECT_EQ(news.roadmap.outcome, FetchOutcome::aborted);
    EXPECT_EQ(news.roadmap.value, json::array());
    // One request shows that the roadmap was skipped, not started and then dropped. ASSERT
    // protects the index on the next line.
    ASSERT_EQ(backend.server().requests().size(), 1u);
    EXPECT_EQ(backend.server().requests()[0].path, CHANGELOGS_ROUTE);
}

// ---------------------------------------------------------------------------
// Configuration and identity

TEST(BackendConfigTest, BuiltInValues) {
    // One version, the project()'s: the code, the user agent and the
    // library request all carry it.
    const std::string version = launcher::CURRENT_LAUNCHER_VERSION;
    EXPECT_THAT(version, ::testing::MatchesRegex("v[0-9]+\\.[0-9]+\\.[0-9]+"));
    // `substr(1)` drops the leading `v`: "v1.1.0" becomes "VelmoraLauncher/1.1.0".
    EXPECT_EQ(std::string("VelmoraLauncher/") + version.substr(1), net::USER_AGENT);
    EXPECT_EQ(launcher::UserIdentity{}.launcher_version, version);
    // The addresses as configured; their rules (https, or http on loopback;
    // an origin; a REST address ending in /rest/v1) are the configure step's.
    const std::string site = launcher::BUILTIN_SITE_URL;
    // Compared with the values passed in by the build, so the test holds for any configured
    // address and contains none itself.
    EXPECT_EQ(site, VELMORA_CONFIGURED_SITE_URL);
    EXPECT_EQ(std::string(launcher::SUPABASE_REST_URL), VELMORA_CONFIGURED_SUPABASE_REST_URL);

    BackendConfig defaults;
    EXPECT_EQ(defaults.api_base_url, site);
    EXPECT_EQ(defaults.site_url, site);
    EXPECT_EQ(defaults.rest_url, launcher::SUPABASE_REST_URL);
    // Written out on purpose as a literal, unlike the comparisons above: a new version has to be
    // entered here, and also in the expected library body, the version fallback and the identity
    // test.
    EXPECT_EQ(defaults.launcher_version, "v1.1.0");
    // The time-out tests above measure these same values, so a change here calls for a change
    // there: 8, 6, twice 5, and 5 s, with the 16 s deadline following from the first.
    EXPECT_EQ(defaults.timeouts.library, 8s);
    EXPECT_EQ(defaults.timeouts.store, 6s);
    EXPECT_EQ(defaults.timeouts.news, 5s);
    EXPECT_EQ(defaults.timeouts.version, 5s);
}

TEST(BackendConfigTest, ApiAddressComesFromTheEnvironmentVerbatim) {
    // A variable that is set counts even when empty: "" stays "" and does not bring back the
    // built-in address. Blanks and a final slash are kept too, so a bad value shows up in the
    // error line exactly as it was given.
    for (const char* given : {"", "http://127.0.0.1:9/", "  https://örnek.test  ", "velmora"}) {
        MemoryPlatform platform;
        platform.set_env("VELMORA_API_URL", given);
        BackendConfig config = launcher::load_backend_config(platform);
        EXPECT_EQ(config.api_base_url, given);
        // The variable moves only the API; the site address keeps its built-in value.
        EXPECT_EQ(config.site_url, launcher::BUILTIN_SITE_URL);
    }
    // Only a variable that is not set at all leads to the built-in address.
    MemoryPlatform unset;
    EXPECT_EQ(launcher::load_backend_config(unset).api_base_url, launcher::BUILTIN_SITE_URL);
}

TEST(BackendConfigTest, RestKeyFromTheEnvironmentElseTheFileBesideTheExecutable) {
    // Must be the path the loader works out from the in-memory platform, or the file cases would
    // find no key.
    const std::string key_file = "C:\\Program Files\\Velmora\\supabase_anon_key.txt";
    struct KeyCase {
        const char* name;
        // `nullopt` means the variable is not set, which is a different case from an empty string.
        std::optional<std::string> env;
        std::optional<std::string> file;
        std::string expected;
    };
    // Unlike the API address, the key is trimmed, and an empty variable counts as missing, so the
    // file is used. From the file only the first line is taken, without a byte order mark. The
    // mark is a separate literal because the `f` of "file" is a hex digit and would otherwise be
    // read as part of the escape `\xBF`.
    const KeyCase cases[] = {
        {"environment", std::string("env.key.value"), std::string("file.key"), "env.key.value"},
        {"environment with blanks", std::string(" env.key \n"), std::nullopt, "env.key"},
        {"empty environment falls back to the file", std::string(""), std::string("file.key"), "file.key"},
        {"file with BOM and line end", std::nullopt, std::string("\xEF\xBB\xBF" "file.key\r\n"), "file.key"},
        {"file with a second line", std::nullopt, std::string("file.key\nsomething else"), "file.key"},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPlatform platform;
        // A missing value is left unset on the platform instead of being stored as an empty
        // string.
        if (c.env) platform.set_env("VELMORA_SUPABASE_KEY", *c.env);
        if (c.file) platform.add_file(key_file, *c.file);
        EXPECT_EQ(launcher::load_backend_config(platform).rest_key, c.expected);
    }
}

TEST(UserIdentityTest, MachineIdIsAStableOneWayHashOfTheInstallation) {
    // Builds a new platform on each call, so equal ids can only come from equal GUIDs and not from
    // something remembered in the platform. With `nullopt` the registry value does not exist.
    auto identity_for = [](std::optional<std::string> guid) {
        MemoryPlatform platform;
        if (guid)
            platform.set_registry(platform::RegistryHive::local_machine, "SOFTWARE\\Microsoft\\Cryptography",
                                  "MachineGuid", *guid);
        return launcher::make_user_identity(platform, BackendConfig{});
    };
    const std::string guid = "6f1c2a9e-3b7d-4e52-9a41-0c8d2f7b1e33";
    launcher::UserIdentity first = identity_for(guid);
    // The id has to be the same at each start, because nothing but the GUID is handed over between
    // the two calls.
    EXPECT_EQ(first.machine_id, identity_for(guid).machine_id);
    EXPECT_NE(first.machine_id, identity_for("another-guid").machine_id);
    EXPECT_THAT(first.machine_id, ::testing::MatchesRegex("[0-9a-f]{32}"));
    // The first group of the GUID consists of hex digits alone, so it would show up here if the id
    // were merely the GUID without its dashes.
    EXPECT_EQ(first.machine_id.find("6f1c2a9e"), std::string::npos);
    // Without a GUID in the registry the id still has the same form, so the request body needs no
    // special case.
    EXPECT_THAT(identity_for(std::nullopt).machine_id, ::testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_EQ(first.launcher_version, "v1.1.0");
    EXPECT_EQ(first.platform, "windows");
    EXPECT_EQ(first.steam_app_id, "491560");
}

}  // namespace
}  // namespace velmora::testing

#endif  // VELMORA_HAVE_DEMO
