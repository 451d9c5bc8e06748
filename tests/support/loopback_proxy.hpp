// A small HTTP proxy on 127.0.0.1 for tests: it forwards requests in
// absolute form ("GET http://127.0.0.1:port/path") and tunnels CONNECT
// (for https), and keeps every request it was asked for, in order, as
// "CONNECT 127.0.0.1:port" or "GET http://127.0.0.1:port/path?query".
// Only loopback targets are served: anything else is refused with 403.
// Linux only (POSIX sockets); every connection's thread ends with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

class LoopbackProxy {
public:
    LoopbackProxy();  // listening at once, on a free port
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string address() const;
    std::vector<std::string> requests() const;

private:
    void accept_loop();
    void serve(int client);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> open_sockets_;  // shut down at the end, so relays end
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace velmora::testing
