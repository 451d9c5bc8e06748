// An HTTPS server on 127.0.0.1 whose certificate is self-signed, generated
// in memory when the server is made. Every request gets 200 {"ok": true}; a
// client that verifies certificates must refuse it before sending one.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace velmora::testing {

class SelfSignedTlsServer {
public:
    SelfSignedTlsServer();
    ~SelfSignedTlsServer();
    SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
    SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

    std::string base_url() const;  // "https://127.0.0.1:PORT"
    int requests_answered() const { return answered_.load(); }

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> answered_{0};
    std::atomic<bool> ended_{false};
};

}  // namespace velmora::testing
