// The loopback test proxy as a program, for the Wine tests
// (scripts/windows/test-wine.sh, step "support"): prints "port {n}", then
// each request it is asked for, one a line, as they come ("CONNECT
// 127.0.0.1:8765", "GET http://127.0.0.1:8765/path"), until it is ended.
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/loopback_proxy.hpp"

int main() {
    velmora::testing::LoopbackProxy proxy;
    std::printf("port %u\n", static_cast<unsigned>(proxy.port()));
    std::fflush(stdout);
    std::size_t shown = 0;
    for (;;) {
        const auto requests = proxy.requests();
        for (; shown < requests.size(); ++shown) std::printf("%s\n", requests[shown].c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
