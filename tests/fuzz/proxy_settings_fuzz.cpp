// Windows' proxy settings and the address being requested, as the platform
// hands them to the proxy choice: a proxy picked is one entry of the list,
// never empty, never with a separator in it; nothing ever fails.
#include <string>

#include "core/proxy_settings.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string text(fuzz::input_text(data, size));
    // The input is split into the proxy list, the bypass list and an address.
    const std::size_t first = text.find('\n');
    const std::size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
    const std::string list = text.substr(0, first);
    const std::string bypass = first == std::string::npos ? std::string() : text.substr(first + 1, second - first - 1);
    const std::string url = second == std::string::npos ? std::string() : text.substr(second + 1);
    for (const char* scheme : {"http", "https"}) {
        const std::optional<std::string> proxy = core::proxy_from_list(list, scheme);
        if (!proxy) continue;
        FUZZ_CHECK(!proxy->empty(), "a proxy is not empty");
        FUZZ_CHECK(proxy->find_first_of("; \t\r\n") == std::string::npos, "a proxy is one entry");
        FUZZ_CHECK(list.find(*proxy) != std::string::npos, "a proxy is taken from the list");
    }
    const core::AddressParts parts = core::address_parts(url);
    FUZZ_CHECK(parts.host.find('/') == std::string::npos, "a host holds no slash");
    (void)core::bypasses_proxy(bypass, parts.host);
    return 0;
}
