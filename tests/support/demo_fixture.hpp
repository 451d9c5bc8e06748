// A demo backend on 127.0.0.1 serving the shipped demo data, and the backend
// configuration that points the launcher at it.
#pragma once

#include <chrono>
#include <string>

#include "demo_server.hpp"
#include "launcher/backend/backend_config.hpp"

namespace velmora::testing {

// A REST key shaped like the real one (three base64url segments), distinct
// enough to be searched for in any output.
extern const char* const TEST_REST_KEY;

class DemoBackend {
public:
    explicit DemoBackend(std::string rest_key = TEST_REST_KEY);

    demo::DemoServer& server() { return server_; }
    std::string base_url() const { return server_.base_url(); }
    std::string url(const std::string& path) const { return server_.base_url() + path; }

    // Web API and REST database both on this server, short time-outs unless
    // the test sets others.
    launcher::BackendConfig config() const;

    // Shorthands for the fault modes.
    void fail_with_status(const std::string& route, int status, std::string body,
                          std::string content_type = "application/json");
    void fail(const std::string& route, demo::Fault::Kind kind, std::size_t cut_after = 0);
    void redirect(const std::string& route, std::string location, int status = 302);
    // The route's normal body in pieces of `piece` bytes, one every
    // `interval`: one byte at a time is a server that drips.
    void trickle(const std::string& route, std::size_t piece, std::chrono::milliseconds interval);

private:
    std::string rest_key_;
    demo::DemoServer server_;
};

// A loopback port held for the test's lifetime. `refuse`: bound but not
// listening, so connections are refused. `stall`: listening, connections
// wait in the backlog and nothing is ever read or answered.
class LoopbackPort {
public:
    enum class Mode { refuse, stall };
    explicit LoopbackPort(Mode mode);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    int port() const { return port_; }
    std::string url(const std::string& scheme = "http") const;

private:
    int socket_ = -1;
    int port_ = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start);

}  // namespace velmora::testing
