// Requests on the real Windows platform through the proxy that the user's
// settings (the Wine registry) name, for Wine (step "support" of
// scripts/windows/test-wine.sh): the version record and the library from
// the Linux demo backend, each answer's status, the proxy in use as the
// diagnostic line says it, and whether revocation checks are best effort.
//   proxy_probe BASE-URL
#include <cstdio>
#include <memory>
#include <string>

#include "net/http_client.hpp"
#include "net/proxy.hpp"
#include "platform/platform.hpp"
#include "platform/standard_streams.hpp"

int main(int argc, char** argv) {
    using namespace velmora;
    if (argc != 2) {
        std::printf("usage: proxy_probe BASE-URL\n");
        return 2;
    }
    std::unique_ptr<platform::Platform> os = platform::make_native_platform();
    net::use_system_proxies(os.get(), &platform::standard_output());
    int faults = 0;
    for (const char* path : {"/api/launcher/version", "/api/launcher/library"}) {
        net::Request request;
        request.url = std::string(argv[1]) + path;
        request.timeout = std::chrono::seconds(10);
        if (std::string(path) == "/api/launcher/library") {
            request.method = "POST";
            request.body = "{}";
            request.headers = {{"Content-Type", "application/json"}};
        }
        try {
            std::printf("status %s %ld\n", path, net::send(request).status);
        } catch (const std::exception& error) {
            ++faults;
            std::printf("FAULT %s: %s\n", path, error.what());
        }
        std::fflush(stdout);
    }
    std::printf("revocation best effort: %s\n", net::revocation_is_best_effort() ? "yes" : "no");
    std::printf("faults %d\n", faults);
    return faults == 0 ? 0 : 1;
}
