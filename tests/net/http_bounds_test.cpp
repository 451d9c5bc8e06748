// What bounds a request whatever the server does: the deadline of every
// send(), the speed floor of a download, and the abort flag, which ends a
// transfer that waits on a silent server at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "net/http_client.hpp"
#include "support/demo_fixture.hpp"

namespace velmora::testing {
namespace {

using demo::Fault;
using ::testing::HasSubstr;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* VERSION_ROUTE = "/api/launcher/version";
constexpr const char* LIBRARY_ROUTE = "/api/launcher/library";
constexpr const char* EXE_ROUTE = "/Velmora_Launcher.exe";
// Compared as an exact string with the error of a too_slow download, so a change to the client's
// wording has to be made here as well.
constexpr const char* TOO_SLOW = "Bağlantı çok yavaş; indirme durduruldu.";

// Sets only the address and the time-out. The deadline, speed floor and abort flag keep the
// defaults of net::Request, and several tests here depend on exactly those defaults.
net::Request get(std::string url, std::chrono::milliseconds timeout) {
    net::Request request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

// The HttpError an action ends with (kind and text); fails the test when it
// ends otherwise.
struct Failure {
    // These defaults are what failure_of() returns when nothing was thrown; no test here expects
    // transport, so its comparison of kinds fails too.
    net::HttpError::Kind kind = net::HttpError::Kind::transport;
    std::string text;
    bool aborted = false;  // thrown as net::Aborted
};

// Turns the error into values a test can compare. net::Aborted is caught first, since the
// HttpError handler would otherwise take it and leave `aborted` false. An exception of another
// type passes through to the test framework.
Failure failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const net::Aborted& error) {
        return {error.kind(), error.what(), true};
    } catch (const net::HttpError& error) {
        return {error.kind(), error.what(), false};
    }
    ADD_FAILURE() << "no HttpError";
    return {};
}

// Appends to `body` and does not clear it, so a caller that reuses a string keeps the earlier
// bytes unless it clears them itself.
void download_into(const net::Request& request, std::string& body) {
    net::DownloadSink sink;
    sink.on_chunk = [&](std::string_view chunk) { body.append(chunk); };
    net::download(request, sink);
}

std::shared_ptr<const std::string> patterned_body(std::size_t size) {
    std::string body(size, '\0');
    // The i / 7 term stretches the pattern: it repeats every 896 bytes instead of every 256. As
    // 65536 is not a multiple of 896, a lost or swapped 64 KiB piece changes the comparison.
    // Example: i = 7 gives 917 + 1 = 918, which is 150 after the mask.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return std::make_shared<const std::string>(std::move(body));
}

// Raises an abort flag from a thread of its own after `after`, as the
// interface thread does when a view is left.
class LateAbort {
public:
    explicit LateAbort(std::chrono::milliseconds after)
        : thread_([this, after] {
              std::this_thread::sleep_for(after);
              // Taken before the flag goes up, so the measured latency can only be too long, not
              // too short. The field is a plain one; seconds_to() reads it only after the join.
              raised_at_ = Clock::now();
              flag_->store(true);
          }) {}
    // Covers the case that seconds_to() was not called: destroying a thread that is still joinable
    // would terminate the program.
    ~LateAbort() {
        if (thread_.joinable()) thread_.join();
    }
    // The thread holds `this`, so the object must stay where it was built; deleting the copy
    // operations also keeps moves from being generated.
    LateAbort(const LateAbort&) = delete;
    LateAbort& operator=(const LateAbort&) = delete;

    net::AbortFlag flag() const { return flag_; }
    // Seconds from the raise to `ended` (waits for the raise).
    double seconds_to(Clock::time_point ended) {
        // An unconditional join, so call this once per object; a second join throws
        // std::system_error. `ended` was fixed by the caller before the wait, so waiting here adds
        // nothing to the result.
        thread_.join();
        return std::chrono::duration<double>(ended - raised_at_).count();
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
    Clock::time_point raised_at_;
    // Must stay the last member: members are initialised in the order of declaration, and the
    // thread uses flag_ and raised_at_ from the moment it starts.
    std::thread thread_;
};

class HttpBoundsTest : public ::testing::Test {
protected:
    DemoBackend backend;
};

// ---------------------------------------------------------------------------
// The deadline of send()

TEST_F(HttpBoundsTest, ADeadlineEndsAnExchangeThatDripsWithATimeOutText) {
    struct Case {
        const char* name;
        std::function<net::Request()> request;
        double deadline_seconds;
        const char* named;
    };
    // A byte every 100 ms keeps each wait below the shortest time-out used here, 300 ms, so the
    // time-out does not fire and only the deadline can end the exchange.
    backend.trickle(VERSION_ROUTE, 1, 100ms);
    backend.trickle(LIBRARY_ROUTE, 1, 100ms);
    backend.redirect("/old/version", backend.url(VERSION_ROUTE));
    // Without a deadline of its own a request gets twice its time-out: 300 ms gives 600 ms, 500 ms
    // gives 1000 ms, printed as "1 s". The redirect case still expects 600 ms in all, not a fresh
    // allowance for the second hop, and its text names the address first asked for.
    const Case cases[] = {
        {"twice the time-out unless set", [&] { return get(backend.url(VERSION_ROUTE), 300ms); }, 0.6, "600 ms"},
        {"as set",
         [&] {
             net::Request request = get(backend.url(VERSION_ROUTE), 300ms);
             request.deadline = 900ms;
             return request;
         },
         0.9, "900 ms"},
        {"counted over the redirect", [&] { return get(backend.url("/old/version"), 300ms); }, 0.6, "600 ms"},
        {"a POST",
         [&] {
             net::Request request = get(backend.url(LIBRARY_ROUTE), 500ms);
             request.method = "POST";
             request.body = "{}";
             return request;
         },
         1.0, "1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const net::Request request = c.request();
        const auto start = Clock::now();
        const Failure failure = failure_of([&] { net::send(request); });
        const double elapsed = seconds_since(start);
        EXPECT_EQ(failure.text,
                  std::string("Request timed out: no complete answer within ") + c.named + " (" + request.url + ")");
        EXPECT_EQ(failure.kind, net::HttpError::Kind::timed_out);
        EXPECT_GE(elapsed, c.deadline_seconds);
        EXPECT_LT(elapsed, c.deadline_seconds + 0.5);
    }
}

TEST_F(HttpBoundsTest, ADownloadHasNoDeadlineUnlessOneIsSet) {
    backend.server().set_executable_body(patterned_body(12));
    backend.trickle(EXE_ROUTE, 1, 100ms);  // 12 bytes: 1.1 s
    net::Request request = get(backend.url(EXE_ROUTE), 300ms);
    // Zero turns the speed floor off, leaving the deadline as the only other bound. The 1.1 s of
    // this download are well past the 600 ms that a send() with the same time-out would get.
    request.min_speed = 0;
    std::string body;
    download_into(request, body);
    EXPECT_EQ(body.size(), 12u);

    request.deadline = 500ms;
    const auto start = Clock::now();
    const Failure failure = failure_of([&] { download_into(request, body); });
    EXPECT_EQ(failure.text, "Request timed out: no complete answer within 500 ms (" + request.url + ")");
    EXPECT_LT(seconds_since(start), 1.0);
}

// ---------------------------------------------------------------------------
// The speed floor of download()

TEST_F(HttpBoundsTest, ASlowButMovingDownloadGoesOnWhileADrippingOneEndsWithATurkishReason) {
    auto body = patterned_body(160 * 1024);
    backend.server().set_executable_body(body);
    // The 3 s time-out is far longer than the gaps of 50 and 100 ms below, so it plays no part in
    // either download.
    net::Request request = get(backend.url(EXE_ROUTE), 3s);
    request.min_speed = 1000;
    request.min_speed_window = 1s;

    // 160 KiB in pieces of 4096 bytes are 40 pieces, and the rate is some 80 times the floor of
    // 1000 bytes a second.
    backend.trickle(EXE_ROUTE, 4096, 50ms);  // ~80 KB/s for 2 s
    std::string received;
    const auto start = Clock::now();
    download_into(request, received);
    EXPECT_GT(seconds_since(start), 1.5);  // longer than the window
    EXPECT_TRUE(received == *body);

    backend.trickle(EXE_ROUTE, 1, 100ms);  // 10 bytes a second, never silent for long
    received.clear();
    const auto drip_start = Clock::now();
    const Failure failure = failure_of([&] { download_into(request, received); });
    const double elapsed = seconds_since(drip_start);
    std::printf("[ figures  ] dripping download ended after %.2f s (floor 1000 B/s over 1 s)\n", elapsed);
    EXPECT_EQ(failure.text, TOO_SLOW);
    EXPECT_EQ(failure.kind, net::HttpError::Kind::too_slow);
    EXPECT_GE(elapsed, 1.0);
    EXPECT_LT(elapsed, 3.0);  // well before the time-out could end it, which it never would
    // At ten bytes a second, fewer than 3 s bring about 30 bytes at most.
    EXPECT_LT(received.size(), 40u);
}

// A server that never answers meets the time-out and the speed floor at the
// same moment when both have the same length (as for the launcher's update
// download): it is reported as silent, whichever clock saw it first.
TEST_F(HttpBoundsTest, ASilentDownloadStillEndsWithTheTimeOutText) {
    backend.fail(EXE_ROUTE, Fault::Kind::stall);
    net::Request request = get(backend.url(EXE_ROUTE), 1s);
    request.min_speed_window = 1s;
    std::string received;
    const Failure failure = failure_of([&] { download_into(request, received); });
    EXPECT_EQ(failure.text, "Read timed out: no data for 1 s (" + request.url + ")");
    EXPECT_EQ(failure.kind, net::HttpError::Kind::timed_out);
}

// ---------------------------------------------------------------------------
// The abort flag

TEST_F(HttpBoundsTest, AnAbortEndsATransferToASilentServerPromptly) {
    LoopbackPort silent_tcp(LoopbackPort::Mode::stall);
    backend.fail(VERSION_ROUTE, Fault::Kind::stall);
    backend.fail(EXE_ROUTE, Fault::Kind::stall_mid_body, 70000);
    // The gap has to exceed the 1 s allowed below. A client that looked at the flag only when data
    // came would notice a raise at 300 ms no sooner than the next byte, up to 1.7 s later.
    backend.trickle(LIBRARY_ROUTE, 1, 2000ms);
    struct Case {
        const char* name;
        std::string url;
        bool download;
        std::string method = "GET";
    };
    const Case cases[] = {
        {"accepted, never answered", silent_tcp.url() + "/x", false},
        {"TLS handshake never answered", silent_tcp.url("https") + "/x", false},
        {"request read, never answered", backend.url(VERSION_ROUTE), false},
        {"dripping one byte every 2 s", backend.url(LIBRARY_ROUTE), false, "POST"},
        {"download stalled in the body", backend.url(EXE_ROUTE), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Long enough that no time-out can end the transfer in place of the abort.
        net::Request request = get(c.url, 30s);
        request.method = c.method;
        if (c.method == "POST") request.body = "{}";
        // A new flag for each case, as a raised one stays up. The 300 ms let the transfer reach
        // its silent wait first.
        LateAbort late(300ms);
        request.abort = late.flag();
        std::string received;
        const Failure failure = failure_of([&] {
            if (c.download)
                download_into(request, received);
            else
                net::send(request);
        });
        const double latency = late.seconds_to(Clock::now());
        std::printf("[ figures  ] abort (%s) ended the transfer after %.1f ms\n", c.name, latency * 1000);
        EXPECT_TRUE(failure.aborted);
        EXPECT_EQ(failure.kind, net::HttpError::Kind::aborted);
        EXPECT_EQ(failure.text, "Transfer aborted (" + c.url + ")");
        EXPECT_LT(latency, 1.0);
    }
}

// Both send() and download() must look at the flag before they connect; the empty request list of
// the backend shows that neither reached it.
TEST_F(HttpBoundsTest, AFlagRaisedBeforeTheCallSendsNothing) {
    auto raised = std::make_shared<std::atomic<bool>>(true);
    net::Request request = get(backend.url(VERSION_ROUTE), 2s);
    request.abort = raised;
    const auto start = Clock::now();
    EXPECT_TRUE(failure_of([&] { net::send(request); }).aborted);
    std::string received;
    EXPECT_TRUE(failure_of([&] { download_into(request, received); }).aborted);
    EXPECT_LT(seconds_since(start), 0.2);
    EXPECT_TRUE(backend.server().requests().empty());
}

TEST_F(HttpBoundsTest, AFlagThatStaysDownChangesNothing) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto body = patterned_body(3 << 20);
    backend.server().set_executable_body(body);
    net::Request request = get(backend.url(EXE_ROUTE), 2s);
    request.abort = flag;
    std::string received;
    download_into(request, received);
    EXPECT_TRUE(received == *body);
    // The same request, flag included, now goes through send(), so both entry points are checked
    // with a lowered flag.
    request.url = backend.url(VERSION_ROUTE);
    EXPECT_EQ(net::send(request).status, 200);
}

}  // namespace
}  // namespace velmora::testing
