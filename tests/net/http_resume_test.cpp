// A download resumed against a real server: a file cut at half continues
// where it stopped, and every answer that cannot continue it (a 200, a
// changed file) is told apart, so the caller restarts. Also what the client
// shows and sends for such a download: Range and If-Range on every hop, the
// body as stored, and error texts without a signed address's query.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "net/http_client.hpp"
#include "net/resume.hpp"
#include "support/demo_fixture.hpp"

namespace velmora::testing {
namespace {

using demo::Fault;
using namespace std::chrono_literals;

constexpr const char* FILE_ROUTE = "/mods/Kestrava_Harita_P.pak";

std::shared_ptr<const std::string> patterned_body(std::size_t size, unsigned salt = 0) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 7 + salt) & 0xFF);
    return std::make_shared<const std::string>(std::move(body));
}

// One download into `held`, as a transfer engine would run it: a resumed
// request appends only when resume_decision says so.
struct Transfer {
    std::string held;       // the partial (then whole) file
    std::string validator;  // kept beside it
    std::optional<net::ResponseHead> head;
    net::ResumeAction action = net::ResumeAction::replace;

    void run(net::Request request, std::optional<std::uint64_t> expected_size = std::nullopt) {
        request.accept_compressed = false;
        if (!held.empty()) request.range = net::RangeFrom{held.size(), validator};
        net::DownloadSink sink;
        sink.on_response = [&](const net::ResponseHead& answer) {
            head = answer;
            action = held.empty() ? net::ResumeAction::replace
                                  : net::resume_decision({held.size(), validator, expected_size}, answer);
            if (action != net::ResumeAction::append) held.clear();
            if (action == net::ResumeAction::replace) validator = net::resume_validator(answer);
        };
        sink.on_chunk = [&](std::string_view chunk) {
            if (action != net::ResumeAction::restart) held.append(chunk);
        };
        net::download(request, sink);
    }
};

net::Request get(std::string url) {
    net::Request request;
    request.url = std::move(url);
    request.timeout = 2s;
    return request;
}

std::string header_of(const demo::RecordedRequest& recorded, const std::string& name) {
    for (const auto& [n, v] : recorded.headers)
        if (n == name) return v;
    return "(none)";
}

class HttpResume : public ::testing::Test {
protected:
    HttpResume() { backend.server().set_file(FILE_ROUTE, body); }

    // The first half arrives, then the server drops the connection.
    Transfer cut_at_half() {
        backend.fail(FILE_ROUTE, Fault::Kind::close_mid_body, body->size() / 2);
        Transfer transfer;
        EXPECT_THROW(transfer.run(get(backend.url(FILE_ROUTE))), net::HttpError);
        EXPECT_EQ(transfer.held.size(), body->size() / 2);
        EXPECT_FALSE(transfer.validator.empty());
        backend.server().clear_faults();
        backend.server().clear_requests();
        return transfer;
    }

    DemoBackend backend;
    std::shared_ptr<const std::string> body = patterned_body((3 << 20) + 17);
};

TEST_F(HttpResume, AFileCutAtHalfContinuesWhereItStopped) {
    Transfer transfer = cut_at_half();
    transfer.run(get(backend.url(FILE_ROUTE)), body->size());
    EXPECT_EQ(transfer.action, net::ResumeAction::append);
    ASSERT_TRUE(transfer.head);
    EXPECT_EQ(transfer.head->status, 206);
    EXPECT_EQ(transfer.head->content_range,
              (net::ContentRange{body->size() / 2, body->size() - 1, body->size()}));
    EXPECT_EQ(transfer.head->content_length, body->size() - body->size() / 2);
    EXPECT_TRUE(transfer.held == *body);

    const auto requests = backend.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(header_of(requests[0], "Range"), "bytes=" + std::to_string(body->size() / 2) + "-");
    EXPECT_EQ(header_of(requests[0], "If-Range"), transfer.validator);
    EXPECT_EQ(header_of(requests[0], "Accept-Encoding"), "identity");
    EXPECT_EQ(header_of(requests[0], "apikey"), "(none)");
    EXPECT_EQ(header_of(requests[0], "Authorization"), "(none)");
}

TEST_F(HttpResume, AnAnswerThatCannotContinueTheFileIsToldApartAndStillGivesTheRightBytes) {
    const auto changed = patterned_body(body->size(), 7);
    const struct {
        const char* name;
        std::function<void(demo::DemoServer&)> change;
        std::shared_ptr<const std::string> final_body;
    } cases[] = {
        {"the server answers 200 to ranges",
         [](demo::DemoServer& s) {
             demo::FileOptions whole;
             whole.ranges = false;
             s.set_file_options(FILE_ROUTE, whole);
         },
         body},
        {"the file changed (a new ETag)", [&](demo::DemoServer& s) { s.set_file(FILE_ROUTE, changed); }, changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().set_file(FILE_ROUTE, body);
        Transfer transfer = cut_at_half();
        const std::string old_validator = transfer.validator;
        c.change(backend.server());
        transfer.run(get(backend.url(FILE_ROUTE)));
        EXPECT_EQ(transfer.action, net::ResumeAction::replace);
        EXPECT_EQ(transfer.head->status, 200);
        EXPECT_TRUE(transfer.held == *c.final_body);  // from zero, never a mix
        EXPECT_EQ(header_of(backend.server().requests().at(0), "If-Range"), old_validator);
    }
}

// A server that serves a byte range whatever If-Range says (here: asked
// without one): the changed file's 206 is refused and nothing is appended.
TEST_F(HttpResume, ARangeOfAChangedFileIsNeverAppended) {
    Transfer transfer = cut_at_half();
    const std::string half = transfer.held;
    backend.server().set_file(FILE_ROUTE, patterned_body(body->size(), 7));
    std::string validator = transfer.validator;
    transfer.validator.clear();  // no If-Range: the server sends its range of the new file
    transfer.run(get(backend.url(FILE_ROUTE)), body->size());
    EXPECT_EQ(transfer.head->status, 206);
    EXPECT_EQ(transfer.action, net::ResumeAction::restart);
    EXPECT_TRUE(transfer.held.empty());
    EXPECT_EQ(net::resume_decision({half.size(), validator, body->size()}, *transfer.head),
              net::ResumeAction::restart);  // the ETag changed as well
}

TEST_F(HttpResume, AResumeFromTheEndIsRefusedWith416) {
    net::Request request = get(backend.url(FILE_ROUTE));
    request.range = net::RangeFrom{body->size(), ""};
    try {
        net::download(request, {});
        ADD_FAILURE() << "no error";
    } catch (const net::HttpError& error) {
        EXPECT_EQ(error.kind(), net::HttpError::Kind::status);
        EXPECT_EQ(error.status(), 416);
    }
}

// A redirect to a file host: the range goes with every hop.
TEST_F(HttpResume, TheRangeFollowsARedirect) {
    DemoBackend files_host;
    demo::FileOptions tagged;
    tagged.etag = "\"harita-1\"";
    files_host.server().set_file(FILE_ROUTE, body, tagged);
    backend.redirect(FILE_ROUTE, files_host.url(FILE_ROUTE));
    Transfer transfer;
    transfer.held = body->substr(0, 1000);
    transfer.validator = tagged.etag;
    transfer.run(get(backend.url(FILE_ROUTE)), body->size());
    EXPECT_EQ(transfer.action, net::ResumeAction::append);
    EXPECT_TRUE(transfer.held == *body);
    const auto requests = files_host.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(header_of(requests[0], "Range"), "bytes=1000-");
    EXPECT_EQ(header_of(requests[0], "If-Range"), transfer.validator);
}

TEST_F(HttpResume, ASignedAddressesQueryNeverReachesAnErrorText) {
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    backend.fail_with_status("/imzali.pak", 403, "<html>Süresi doldu</html>", "text/html");
    backend.fail("/durgun.pak", Fault::Kind::stall);
    const std::string query = "?Expires=1735732800&Signature=c2lnbmVk&Key-Pair-Id=K1";
    const struct {
        std::string url;
        std::string expected;
    } cases[] = {
        {backend.url("/imzali.pak") + query,
         "403 Client Error: Forbidden for url: " + backend.url("/imzali.pak") + "?[hidden]"},
        {backend.url("/durgun.pak") + query,
         "Read timed out: no data for 300 ms (" + backend.url("/durgun.pak") + "?[hidden])"},
        {refusing.url() + "/a.pak" + query, "(" + refusing.url() + "/a.pak?[hidden])"},
        {"ftp://127.0.0.1/a.pak" + query, "Invalid URL 'ftp://127.0.0.1/a.pak?[hidden]'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        net::Request request = get(c.url);
        request.timeout = 300ms;
        request.hide_query = true;
        std::string text;
        try {
            net::download(request, {});
        } catch (const net::HttpError& error) {
            text = error.what();
        }
        EXPECT_THAT(text, ::testing::HasSubstr(c.expected));
        EXPECT_EQ(text.find("Signature"), std::string::npos);
    }
}

}  // namespace
}  // namespace velmora::testing
