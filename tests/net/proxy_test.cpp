// Requests through the proxies players have: the environment's on Linux,
// the system's choice (the Windows settings, here the in-memory platform's
// answer) where the launcher asks for one, and the history of failed
// requests that the support report shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "net/http_client.hpp"
#include "net/proxy.hpp"
#include "net/request_failures.hpp"
#include "support/demo_fixture.hpp"
#include "support/locked_sink.hpp"
#include "support/loopback_proxy.hpp"
#include "support/memory_platform.hpp"
#include "support/scoped_env.hpp"
#include "support/tls_server.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

net::Response get(const std::string& url) {
    net::Request request;
    request.url = url;
    request.timeout = 3000ms;
    return net::send(request);
}

bool saw(const LoopbackProxy& proxy, const std::string& request) {
    const auto seen = proxy.requests();
    return std::find(seen.begin(), seen.end(), request) != seen.end();
}

// The proxy variables as a test sets them, every other one unset.
void only_proxy_variables(ScopedEnv& env, std::optional<std::string> http, std::optional<std::string> https) {
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"})
        env.set(name, std::nullopt);
    env.set("http_proxy", std::move(http));
    env.set("https_proxy", std::move(https));
}

class ProxyTest : public ::testing::Test {
protected:
    void TearDown() override { net::use_system_proxies(nullptr); }
    DemoBackend demo;
    LoopbackProxy proxy;
};

TEST_F(ProxyTest, TheEnvironmentsProxyCarriesPlainAndTunnelledRequests) {
    ScopedEnv env;
    only_proxy_variables(env, proxy.address(), proxy.address());
    const std::string version = demo.url("/api/launcher/version");
    EXPECT_EQ(get(version).status, 200);
    EXPECT_TRUE(saw(proxy, "GET " + version));

    // https goes through CONNECT; the self-signed certificate is still refused.
    SelfSignedTlsServer tls;
    EXPECT_THROW(get(tls.base_url() + "/x"), net::HttpError);
    EXPECT_TRUE(saw(proxy, "CONNECT " + tls.base_url().substr(8)));
    EXPECT_EQ(tls.requests_answered(), 0);
}

TEST_F(ProxyTest, TheSystemsChoiceWinsOverTheEnvironmentAndIsReportedWhenItChanges) {
    ScopedEnv env;
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    // A proxy in the environment that would fail every request.
    only_proxy_variables(env, refusing.url(), refusing.url());
    MemoryPlatform os;
    bool direct = false;
    os.proxy_answers = [&](std::string_view) {
        if (direct) return platform::ProxyChoice{platform::ProxyChoice::Kind::direct, {}};
        return platform::ProxyChoice{platform::ProxyChoice::Kind::proxy, "http://kullanici:parola@127.0.0.1:" +
                                                                           std::to_string(proxy.port())};
    };
    LockedSink lines;
    net::use_system_proxies(&os, &lines);

    const std::string version = demo.url("/api/launcher/version");
    EXPECT_EQ(get(version).status, 200);
    EXPECT_EQ(get(version + "?v=2").status, 200);
    EXPECT_EQ(proxy.requests(), (std::vector<std::string>{"GET " + version, "GET " + version + "?v=2"}));
    direct = true;
    EXPECT_EQ(get(version).status, 200);
    EXPECT_EQ(proxy.requests().size(), 2u) << "a direct choice bypasses every proxy";
    // Once per change, without the proxy's user name and password.
    EXPECT_EQ(lines.text(), "Proxy in use: http://127.0.0.1:" + std::to_string(proxy.port()) +
                               "\nProxy in use: none\n");
}

TEST(RequestFailuresTest, KeepsTheLastTwentyWithoutQueries) {
    DemoBackend demo;
    LoopbackPort refusing(LoopbackPort::Mode::refuse);
    demo.fail_with_status("/api/launcher/version", 503, "{}");
    net::request_failures().clear();
    const auto before = std::chrono::system_clock::now();

    EXPECT_EQ(get(demo.url("/api/launcher/version?token=gizli-anahtar")).status, 503);
    EXPECT_THROW(get(refusing.url() + "/api/launcher/library?u=1#x"), net::HttpError);
    EXPECT_EQ(get(demo.url("/api/launcher/version")).status, 503);
    auto failures = net::request_failures().last();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].address, demo.url("/api/launcher/version"));
    EXPECT_EQ(failures[0].status, 503);
    EXPECT_EQ(failures[0].kind, "status");
    EXPECT_EQ(failures[1].address, refusing.url() + "/api/launcher/library");
    EXPECT_EQ(failures[1].status, 0);
    EXPECT_EQ(failures[1].kind, "transport");
    EXPECT_GE(failures[0].time, before);

    // An abort is no failure; the oldest go once twenty are kept.
    net::Request aborted;
    aborted.url = demo.url("/api/launcher/version");
    aborted.abort = std::make_shared<std::atomic<bool>>(true);
    EXPECT_THROW(net::send(aborted), net::Aborted);
    for (int i = 0; i < 25; ++i) net::request_failures().record("http://h/" + std::to_string(i) + "?q=1", 404, "status");
    failures = net::request_failures().last();
    ASSERT_EQ(failures.size(), 20u);
    EXPECT_EQ(failures.front().address, "http://h/5");
    EXPECT_EQ(failures.back().address, "http://h/24");
}

}  // namespace
}  // namespace velmora::testing
