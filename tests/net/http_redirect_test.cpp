// Redirects followed by the HTTP client: credentials stay with the request's
// own origin, methods change as HTTP clients change them, and the body of a
// redirect never reaches the caller.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "net/http_client.hpp"
#include "support/demo_fixture.hpp"

namespace velmora::testing {
namespace {

using ::testing::HasSubstr;

constexpr const char* STORE_ROUTE = "/rest/v1/mod_packages";
constexpr const char* LIBRARY_ROUTE = "/api/launcher/library";
constexpr const char* EXE_ROUTE = "/Velmora_Launcher.exe";

bool has_header(const demo::RecordedRequest& request, const std::string& name) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [&](const auto& header) { return header.first == name; });
}

class HttpRedirectTest : public ::testing::Test {
protected:
    // Both on 127.0.0.1, on different ports: different origins. Both know
    // the same REST key, so a key that reaches `elsewhere` would be accepted.
    DemoBackend backend;
    DemoBackend elsewhere;

    // A REST read as the launcher sends it, with one credential of the
    // caller's own naming and one plain header.
    net::Request rest_request(std::string url) const {
        net::Request request;
        request.url = std::move(url);
        request.timeout = std::chrono::milliseconds(2000);
        request.headers = {{"apikey", TEST_REST_KEY},
                           {"Authorization", std::string("Bearer ") + TEST_REST_KEY},
                           {"Content-Type", "application/json"},
                           {"X-Session", "oturum-123"},
                           {"X-Trace", "iz-7"}};
        request.credential_headers = {"x-session"};
        return request;
    }
};

TEST_F(HttpRedirectTest, CredentialsAreSentOnlyToTheRequestsOwnOrigin) {
    struct Case {
        const char* name;
        std::function<std::string()> setup;  // returns the address requested
        DemoBackend* last_server;             // the server that answers last
        bool credentials_expected;
        long status;                          // of the final answer
    };
    const Case cases[] = {
        {"same origin, absolute location",
         [&] {
             backend.redirect("/rest/v1/eski", backend.url(STORE_ROUTE) + "?select=*");
             return backend.url("/rest/v1/eski");
         },
         &backend, true, 200},
        {"same origin, relative location",
         [&] {
             backend.redirect("/rest/v1/eski", "mod_packages?select=*", 307);
             return backend.url("/rest/v1/eski");
         },
         &backend, true, 200},
        {"another port",
         [&] {
             backend.redirect(STORE_ROUTE, elsewhere.url(STORE_ROUTE) + "?select=*", 301);
             return backend.url(STORE_ROUTE);
         },
         &elsewhere, false, 401},
        {"another port, then back to the first origin",
         [&] {
             backend.redirect("/rest/v1/eski", elsewhere.url("/ara"), 308);
             elsewhere.redirect("/ara", backend.url(STORE_ROUTE));
             return backend.url("/rest/v1/eski");
         },
         &backend, false, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (DemoBackend* server : {&backend, &elsewhere}) {
            server->server().clear_faults();
            server->server().clear_requests();
        }
        net::Response response = net::send(rest_request(c.setup()));
        EXPECT_EQ(response.status, c.status);

        auto requests = c.last_server->server().requests();
        ASSERT_FALSE(requests.empty());
        const demo::RecordedRequest& last = requests.back();
        EXPECT_EQ(last.path, STORE_ROUTE);
        for (const char* credential : {"apikey", "Authorization", "X-Session"}) {
            EXPECT_EQ(has_header(last, credential), c.credentials_expected) << credential;
        }
        EXPECT_TRUE(has_header(last, "X-Trace"));
        EXPECT_TRUE(has_header(last, "Content-Type"));
        // The first request always carries them.
        EXPECT_TRUE(has_header(backend.server().requests().at(0), "apikey"));
    }
}

TEST_F(HttpRedirectTest, ADownloadRedirectedToAnotherOriginLeavesItsCredentialsBehind) {
    auto body = std::make_shared<const std::string>("MZ from elsewhere");
    elsewhere.server().set_executable_body(body);
    backend.redirect(EXE_ROUTE, elsewhere.url(EXE_ROUTE));
    std::string received;
    net::DownloadSink sink;
    sink.on_chunk = [&](std::string_view chunk) { received.append(chunk); };
    net::download(rest_request(backend.url(EXE_ROUTE)), sink);

    EXPECT_EQ(received, *body);
    auto requests = elsewhere.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(has_header(requests[0], "apikey"));
    EXPECT_FALSE(has_header(requests[0], "Authorization"));
    EXPECT_TRUE(has_header(requests[0], "X-Trace"));
}

TEST_F(HttpRedirectTest, APostIsRepeatedOrTurnedIntoAGetAsTheStatusSays) {
    struct Case {
        int status;
        const char* method;
        bool body_kept;
        long answer;  // the library route takes POSTs only
    };
    const Case cases[] = {{301, "GET", false, 405}, {302, "GET", false, 405}, {303, "GET", false, 405},
                          {307, "POST", true, 200}, {308, "POST", true, 200}};
    const std::string body = R"({"machine_id":"abc"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        backend.server().clear_requests();
        backend.redirect("/eski/library", backend.url(LIBRARY_ROUTE), c.status);
        net::Request request;
        request.method = "POST";
        request.url = backend.url("/eski/library");
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body;
        EXPECT_EQ(net::send(request).status, c.answer);

        auto requests = backend.server().requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].path, LIBRARY_ROUTE);
        EXPECT_EQ(requests[1].method, c.method);
        EXPECT_EQ(requests[1].body, c.body_kept ? body : "");
    }
}

TEST_F(HttpRedirectTest, TheBodyOfARedirectNeverReachesTheCaller) {
    auto exe = std::make_shared<const std::string>("MZ the real executable");
    backend.server().set_executable_body(exe);
    demo::Fault moved;
    moved.kind = demo::Fault::Kind::redirect;
    moved.status = 302;
    moved.location = EXE_ROUTE;
    moved.body = "<html>Taşındı</html>";
    moved.content_type = "text/html";
    backend.server().set_fault("/eski.exe", moved);

    std::string received;
    int responses = 0;
    net::DownloadSink sink;
    sink.on_response = [&](const net::ResponseHead& head) {
        ++responses;
        EXPECT_EQ(head.status, 200);
    };
    sink.on_chunk = [&](std::string_view chunk) { received.append(chunk); };
    net::Request request;
    request.url = backend.url("/eski.exe");
    net::download(request, sink);
    EXPECT_EQ(responses, 1);
    EXPECT_EQ(received, *exe);

    net::Response response = net::send(request);
    EXPECT_EQ(response.body, *exe);
    EXPECT_THAT(response.header("Content-Type").value_or(""), ::testing::Not(HasSubstr("text/html")));
}

}  // namespace
}  // namespace velmora::testing
