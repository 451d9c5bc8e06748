// The demo backend is what the launcher's run command talks to and what the
// network tests stand on: its REST dialect, its key check, its fault modes
// and its stopping are tested here.
#include "demo_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <openssl/evp.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "net/http_client.hpp"
#include "support/demo_fixture.hpp"

namespace velmora::testing {
namespace {

using demo::Fault;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Sends a GET below /rest/v1 and returns the answer whatever its status. With the key left out the
// right one is sent; std::nullopt sends no apikey header at all, which is how the 401 test tells a
// missing key from a wrong one.
net::Response rest_get(DemoBackend& backend, const std::string& path_and_query,
                       std::optional<std::string> key = TEST_REST_KEY) {
    net::Request request;
    request.url = backend.url("/rest/v1" + path_and_query);
    if (key) request.headers = {{"apikey", *key}};
    request.timeout = 2000ms;
    return net::send(request);
}

// Leaves the method at its default, which the server sees as GET, and sets no headers, so callers
// add Range or If-Range to the returned request before sending it.
net::Request get_request(std::string url) {
    net::Request request;
    request.url = std::move(url);
    request.timeout = 2000ms;
    return request;
}

// Collects one field from each row in the order of the answer, so ElementsAre checks filter, order
// and row count at once. A row without the field gives a null, which keeps the count right and
// fails the match instead of throwing.
std::vector<json> column(const json& rows, const std::string& name) {
    std::vector<json> values;
    for (const json& row : rows) values.push_back(row.value(name, json()));
    return values;
}

// GoogleTest builds a new fixture object for each test, so faults, files and recorded requests set
// through `backend` do not carry over to the next test.
class DemoServerTest : public ::testing::Test {
protected:
    DemoBackend backend;
};

TEST_F(DemoServerTest, RestReadsWithoutTheRightKeyGet401WithAJsonError) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, "No API key found in request"},
        {std::string("wrong-key"), "Invalid API key"},
        {std::string(""), "No API key found in request"},  // an empty key counts as none
    };
    for (const auto& [key, message] : cases) {
        // The key is passed on even when it is std::nullopt; leaving the argument out would send
        // the right key and the case would get its rows.
        net::Response response = rest_get(backend, "/mod_packages?select=*", key);
        EXPECT_EQ(response.status, 401);
        EXPECT_EQ(json::parse(response.body).at("message"), std::string(message));
    }
}

TEST_F(DemoServerTest, RestAnswersTheLaunchersQueriesFromTheDataFiles) {
    json store = json::parse(rest_get(backend, "/mod_packages?select=*&is_active=eq.true&order=display_order.asc").body);
    // The table also has an inactive package, "Erken Erişim Paketi", which the filter test below
    // finds with is_active=eq.false. Its absence here shows that eq.true filters.
    EXPECT_THAT(column(store, "title"), ElementsAre("Standart Paket", "Genişletilmiş Paket", "Koleksiyoncu Paketi"));
    for (const json& row : store) {
        EXPECT_TRUE(row.at("features").is_array());
        EXPECT_TRUE(row.at("price").is_number());
    }

    json changelogs = json::parse(rest_get(backend, "/changelogs?select=*&order=release_date.desc&limit=5").body);
    // The limit really cuts here: in the filter test below, v1.1.0 comes second in ascending
    // order, so one older entry exists and must be missing from these five.
    EXPECT_THAT(column(changelogs, "version"), ElementsAre("v1.4.2", "v1.4.0", "v1.3.0", "v1.2.0", "v1.1.0"));

    json roadmap = json::parse(rest_get(backend, "/roadmap_items?select=*&order=display_order.asc").body);
    EXPECT_THAT(column(roadmap, "display_order"), ElementsAre(1, 2, 3, 4));
}

TEST_F(DemoServerTest, RestFiltersOrdersAndProjectsLikePostgrest) {
    struct Case {
        std::string query;
        int status;
        std::function<void(const json&)> check;
    };
    // Each case pairs a query with its status and a check of the parsed body. The body is an array
    // of rows for 200 and an object with message and code for an error, so a check reads only the
    // shape its status brings.
    const Case cases[] = {
        {"/mod_packages?is_active=eq.false", 200,
         [](const json& rows) { EXPECT_THAT(column(rows, "title"), ElementsAre("Erken Erişim Paketi")); }},
        {"/mod_packages?select=title,price&price=gt.300&order=price.desc", 200,
         [](const json& rows) {
             // Comparing whole values shows the projection: any column beyond title and price
             // would make the rows unequal. The order of keys within an object does not matter to
             // the comparison, the order of rows does.
             EXPECT_EQ(rows, json::parse(R"([{"title":"Koleksiyoncu Paketi","price":549.9},
                                             {"title":"Genişletilmiş Paket","price":379.9}])"));
         }},
        {"/changelogs?order=release_date.asc&limit=2&offset=1", 200,
         [](const json& rows) { EXPECT_THAT(column(rows, "version"), ElementsAre("v1.1.0", "v1.2.0")); }},
        {"/changelogs?title=eq.Gece%20Trafi%C4%9Fi", 200,
         [](const json& rows) { EXPECT_THAT(column(rows, "version"), ElementsAre("v1.3.0")); }},
        {"/mod_packages?colour=eq.red", 400,
         [](const json& body) { EXPECT_EQ(body.at("message"), "column mod_packages.colour does not exist"); }},
        {"/mod_packages?is_active=like.true", 400,
         [](const json& body) { EXPECT_EQ(body.at("code"), "PGRST100"); }},
        {"/orders?select=*", 404,
         [](const json& body) { EXPECT_EQ(body.at("message"), "relation \"public.orders\" does not exist"); }},
    };
    for (const Case& c : cases) {
        // Adds the query to each failure below, including those reported inside the check lambda,
        // whose own line would not tell which case ran.
        SCOPED_TRACE(c.query);
        net::Response response = rest_get(backend, c.query);
        EXPECT_EQ(response.status, c.status);
        c.check(json::parse(response.body));
    }
}

TEST_F(DemoServerTest, WebApiRoutesAndPages) {
    // Unlike rest_get, this sends no apikey header, so the statuses below also show that these
    // routes answer without a key. A body left out stays std::nullopt, which differs from sending
    // an empty one.
    auto fetch = [&](const std::string& method, const std::string& path, std::optional<std::string> body = {}) {
        net::Request request;
        request.method = method;
        request.url = backend.url(path);
        request.body = std::move(body);
        return net::send(request);
    };
    net::Response version = fetch("GET", "/api/launcher/version");
    json record = json::parse(version.body);
    EXPECT_EQ(record.at("version"), "v1.1.0");
    // The address must carry the port this backend is listening on, so it is compared with
    // backend.url() and not with a fixed string.
    EXPECT_EQ(record.at("download_url"), backend.url("/Velmora_Launcher.exe"));
    EXPECT_EQ(record.at("sha256_hash").get<std::string>().size(), 64u);

    EXPECT_EQ(json::parse(fetch("POST", "/api/launcher/library", R"({"machine_id":"x"})").body).at("library").size(), 4u);
    // Three refusals are kept apart: a known route with an unreadable body is 400, a known route
    // with the wrong method is 405, and an unknown route is 404.
    EXPECT_EQ(fetch("POST", "/api/launcher/library", "not json").status, 400);
    EXPECT_EQ(fetch("GET", "/api/launcher/library").status, 405);
    EXPECT_EQ(fetch("GET", "/api/launcher/nothing").status, 404);

    for (const char* page : {"/indir", "/satin-al"}) {
        net::Response response = fetch("GET", page);
        EXPECT_EQ(response.status, 200);
        EXPECT_THAT(response.header("Content-Type").value_or(""), HasSubstr("text/html"));
        EXPECT_THAT(response.body, HasSubstr("<html lang=\"tr\">"));
    }
    net::Response missing = fetch("GET", "/yok");
    EXPECT_EQ(missing.status, 404);
    EXPECT_THAT(missing.body, HasSubstr("<html"));
}

TEST_F(DemoServerTest, ExecutableIsServedWithItsLengthAndMatchesTheAdvertisedDigest) {
    net::Request request;
    request.url = backend.url("/Velmora_Launcher.exe");
    net::Response response = net::send(request);
    EXPECT_EQ(response.status, 200);
    // header() returns an optional, so a missing Content-Length fails the comparison like a wrong
    // one.
    EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size()));
    EXPECT_GE(response.body.size(), 1u << 20);
    EXPECT_EQ(response.body.substr(0, 2), "MZ");

    // The buffer has room for the longest digest OpenSSL makes; EVP_Digest stores the real size in
    // `length`, 32 for SHA-256, and only that many bytes are turned into 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(response.body.data(), response.body.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two hex digits and the terminating zero that snprintf writes. The %02x keeps a leading
        // zero, so a byte of 7 gives "07"; without it the text would be shorter than the
        // advertised digest.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    request.url = backend.url("/api/launcher/version");
    EXPECT_EQ(json::parse(net::send(request).body).at("sha256_hash"), hex);
}

TEST_F(DemoServerTest, LongerThanAnnouncedSendsMoreBytesThanTheContentLength) {
    // The body has to be longer than the 1000 bytes announced by the fault, so that 4000 bytes are
    // left over for the client to ignore.
    backend.server().set_executable_body(std::make_shared<const std::string>(std::string(5000, 'x')));
    backend.fail("/Velmora_Launcher.exe", Fault::Kind::longer_than_announced, 1000);
    std::size_t received = 0;
    std::optional<std::uint64_t> announced;
    net::DownloadSink sink;
    sink.on_response = [&](const net::ResponseHead& head) { announced = head.content_length; };
    sink.on_chunk = [&](std::string_view chunk) { received += chunk.size(); };
    net::Request request;
    request.url = backend.url("/Velmora_Launcher.exe");
    net::download(request, sink);
    EXPECT_EQ(announced, 1000u);
    // An HTTP/1.1 client stops at the announced length; the rest is
    // discarded with the connection.
    EXPECT_EQ(received, 1000u);
}

// Served files answer byte ranges as HTTP says, for a body sent inline and
// for one streamed from memory.
TEST_F(DemoServerTest, ServesFilesWithValidatorsAndByteRanges) {
    std::string text;
    // Numbered lines make the text differ from place to place, so a part cut at the wrong offset
    // does not compare equal. The loop stops once the text has reached 2 MiB.
    for (int i = 0; text.size() < (2u << 20); ++i) text += "satır " + std::to_string(i) + " şöyle\n";
    const std::string large_text = text;
    const std::string small_text = text.substr(0, 100);
    const std::string date = "Wed, 01 Jan 2025 12:00:00 GMT";
    backend.server().set_file("/kucuk.pak", std::make_shared<const std::string>(small_text));
    backend.server().set_file("/buyuk.pak", std::make_shared<const std::string>(large_text));
    // The ETags are taken from the server's own answers, because the If-Range cases must send back
    // exactly what it gave.
    const std::string etag = *net::send(get_request(backend.url("/kucuk.pak"))).header("ETag");
    const std::string large_etag = *net::send(get_request(backend.url("/buyuk.pak"))).header("ETag");
    EXPECT_NE(etag, large_etag);
    struct Case {
        const char* name;
        std::string path;
        net::Headers headers;
        long status;
        std::string content_range;  // "" when none is expected
        std::string body;
    };
    // Both ends of a range count: 10-19 is ten bytes, hence substr(10, 10). In a file of 100 bytes
    // the last is 99, so -5 means 95-99, 50-500 is clipped to 50-99, and 100- has nothing to send
    // and gives 416. An If-Range that does not match gets the whole file with 200, which keeps a
    // client from joining parts of two different versions.
    const Case cases[] = {
        {"no range", "/kucuk.pak", {}, 200, "", small_text},
        {"a closed range", "/kucuk.pak", {{"Range", "bytes=10-19"}}, 206, "bytes 10-19/100", small_text.substr(10, 10)},
        {"an open range", "/kucuk.pak", {{"Range", "bytes=90-"}}, 206, "bytes 90-99/100", small_text.substr(90)},
        {"a suffix", "/kucuk.pak", {{"Range", "bytes=-5"}}, 206, "bytes 95-99/100", small_text.substr(95)},
        {"past the end, clipped", "/kucuk.pak", {{"Range", "bytes=50-500"}}, 206, "bytes 50-99/100",
         small_text.substr(50)},
        {"starting at the end", "/kucuk.pak", {{"Range", "bytes=100-"}}, 416, "bytes */100", ""},
        {"several ranges: all of it", "/kucuk.pak", {{"Range", "bytes=0-1,5-6"}}, 200, "", small_text},
        {"If-Range with the ETag", "/kucuk.pak", {{"Range", "bytes=60-"}, {"If-Range", etag}}, 206,
         "bytes 60-99/100", small_text.substr(60)},
        {"If-Range with the date", "/kucuk.pak", {{"Range", "bytes=60-"}, {"If-Range", date}}, 206,
         "bytes 60-99/100", small_text.substr(60)},
        {"If-Range with another ETag: all of it", "/kucuk.pak", {{"Range", "bytes=60-"}, {"If-Range", "\"eski\""}},
         200, "", small_text},
        {"a streamed file", "/buyuk.pak", {{"Range", "bytes=1048576-"}, {"If-Range", large_etag}}, 206,
         "bytes 1048576-" + std::to_string(large_text.size() - 1) + "/" + std::to_string(large_text.size()),
         large_text.substr(1048576)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::Request request = get_request(backend.url(c.path));
        request.headers = c.headers;
        const net::Response response = net::send(request);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.header("Content-Range").value_or(""), c.content_range);
        // Comparing inside EXPECT_TRUE makes a failure print only the size; EXPECT_EQ would print
        // both bodies, over a megabyte each for the streamed case.
        EXPECT_TRUE(response.body == c.body) << response.body.size() << " bytes";
        if (c.status != 416) {
            EXPECT_EQ(response.header("Accept-Ranges").value_or(""), "bytes");
            EXPECT_EQ(response.header("Last-Modified").value_or(""), date);
        }
    }
}

TEST_F(DemoServerTest, FilesCanRefuseRangesAndBeCutMidway) {
    const std::string text(1000, 'k');
    backend.server().set_file("/dosya.pak", std::make_shared<const std::string>(text));
    demo::FileOptions whole;
    whole.ranges = false;
    // With ranges off the Range header sent below is ignored: the answer is 200 with all 1000
    // bytes, and Accept-Ranges is not offered.
    backend.server().set_file_options("/dosya.pak", whole);
    net::Request request = get_request(backend.url("/dosya.pak"));
    request.headers = {{"Range", "bytes=500-"}};
    net::Response response = net::send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), 1000u);
    EXPECT_FALSE(response.header("Accept-Ranges"));

    // A cut counts the bytes of the answer as sent: here the 206's part.
    backend.server().set_file_options("/dosya.pak", demo::FileOptions{});
    // The request still asks for bytes=500-, so the 206 announces 500 bytes. Closing after 100
    // leaves 400 owing, which the client must report as an error and not as a short success.
    backend.fail("/dosya.pak", Fault::Kind::close_mid_body, 100);
    std::string received;
    net::DownloadSink sink;
    // Bytes are gathered outside the download call, so those that arrived before the exception can
    // still be counted after it.
    sink.on_chunk = [&](std::string_view chunk) { received.append(chunk); };
    EXPECT_THROW(net::download(request, sink), net::HttpError);
    EXPECT_EQ(received.size(), 100u);
}

TEST_F(DemoServerTest, RecordsRequestsAsTheyArrived) {
    net::Request request;
    request.url = backend.url("/rest/v1/roadmap_items?select=*&order=display_order.asc");
    request.headers = {{"apikey", TEST_REST_KEY}, {"X-Second", "2"}};
    net::send(request);
    auto recorded = backend.server().requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "GET");
    EXPECT_EQ(recorded[0].path, "/rest/v1/roadmap_items");
    EXPECT_EQ(recorded[0].query, "select=*&order=display_order.asc");
    // An ASSERT, because size() - 2 below would wrap around on a shorter list.
    ASSERT_GE(recorded[0].headers.size(), 2u);
    // The client library puts headers of its own first, so the request's two are looked for at the
    // end, in the order they were given and with their case kept.
    EXPECT_EQ(recorded[0].headers[recorded[0].headers.size() - 2].first, "apikey");
    EXPECT_EQ(recorded[0].headers.back().first, "X-Second");
    backend.server().clear_requests();
    EXPECT_TRUE(backend.server().requests().empty());
}

TEST_F(DemoServerTest, StopReturnsPromptlyWhileExchangesStall) {
    backend.fail("/api/launcher/version", Fault::Kind::stall);
    backend.fail("/Velmora_Launcher.exe", Fault::Kind::stall_mid_body, 100000);
    std::vector<std::thread> clients;
    for (const char* path : {"/api/launcher/version", "/Velmora_Launcher.exe", "/api/launcher/version"}) {
        // `path` is captured by value because the loop moves on to the next one while the thread
        // may not have read it yet.
        clients.emplace_back([&, path] {
            net::Request request;
            request.url = backend.url(path);
            // Far longer than the wait and the limit on stop() together, so a client's own timeout
            // cannot end the stall and make stop() look prompt.
            request.timeout = 10s;
            // The broken exchange may throw here, and an exception leaving a thread's function
            // would end the whole test program.
            try {
                net::send(request);
            } catch (const net::HttpError&) {
            }
        });
    }
    // Gives the three clients time to connect and get stuck, so that stop() meets exchanges under
    // way.
    std::this_thread::sleep_for(300ms);
    auto start = std::chrono::steady_clock::now();
    backend.server().stop();
    // An EXPECT, so a slow stop still reaches the joins; destroying a thread that has not been
    // joined calls std::terminate.
    EXPECT_LT(seconds_since(start), 0.5);
    for (auto& client : clients) client.join();
}

// The program the run command starts: its command line and its one line
// (port 0 picks a free port, and the line tells which).
TEST(DemoProgramTest, ServesOnTheGivenPortAndPrintsItsAddress) {
    // This test does not use the fixture, so it initialises the network layer itself before its
    // own request.
    net::global_init();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's standard output becomes the pipe, so the address line it prints arrives at
        // out[0] in the parent.
        dup2(out[1], 1);
        close(out[0]);
        execl(VELMORA_DEMO_BACKEND_PATH, VELMORA_DEMO_BACKEND_PATH, "--port", "0", "--data", VELMORA_DEMO_DATA_DIR,
              "--rest-key", TEST_REST_KEY, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves at once, without running the exit handlers
        // or flushing the buffers copied from the test program.
        _exit(127);
    }
    // While the parent holds a write end the pipe never reports its end, and the loop below would
    // hang if the child died before printing a newline.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);

    const std::string prefix = "Velmora demo backend: http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // Drops the label and keeps the address with the port the system picked, ready for a path to
    // be added.
    std::string base = line.substr(std::string("Velmora demo backend: ").size());
    net::Request request;
    request.url = base + "/rest/v1/roadmap_items?select=*";
    request.headers = {{"apikey", TEST_REST_KEY}};
    EXPECT_EQ(net::send(request).status, 200);

    // SIGTERM must lead to an orderly exit with status 0. A process ended by the signal itself has
    // WIFEXITED false and fails the check; waitpid also reaps the child.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace velmora::testing
