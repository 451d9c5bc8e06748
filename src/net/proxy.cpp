/*
 * Asks a process-wide source which proxy a URL goes through and writes a diagnostic line when the
 * answer differs from the last one reported. use_system_proxies sets the source and sink;
 * proxy_for reads them, words the choice through proxy_line and compares the text with the
 * remembered line under a mutex. Both pointers are atomic, so they are read without that mutex.
 * The revocation question shares none of this state.
 */
#include "net/proxy.hpp"

#include <atomic>
#include <mutex>

#include "core/address_query.hpp"
#include "core/diagnostic_line.hpp"
#include "net/curl_functions.hpp"

namespace velmora::net {
namespace {

std::atomic<const platform::System*> source{nullptr};
std::atomic<core::DiagnosticSink*> report_to{nullptr};

std::mutex last_mutex;
std::string last_line;  // the proxy reported last

// A proxy address as a line may show it: without user name and password.
std::string shown_proxy(std::string_view address) {
    const std::size_t scheme = address.find("://");
    const std::size_t host = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t at = address.find('@', host);
    if (at == std::string_view::npos) return core::address_without_query(address);
    return std::string(address.substr(0, host)) + core::address_without_query(address.substr(at + 1));
}

}  // namespace

void use_system_proxies(const platform::System* system, core::DiagnosticSink* out) {
    source.store(system);
    report_to.store(out);
    std::lock_guard lock(last_mutex);
    // Forgetting the last line makes the next proxy_for report again, even if the proxy is the
    // same, so a new sink hears of it.
    last_line.clear();
}

std::string proxy_line(const platform::ProxyChoice& choice) {
    switch (choice.kind) {
        case platform::ProxyChoice::Kind::environment: return {};
        case platform::ProxyChoice::Kind::direct: return "Proxy in use: none";
        case platform::ProxyChoice::Kind::proxy: return "Proxy in use: " + shown_proxy(choice.address);
    }
    return {};
}

platform::ProxyChoice proxy_for(std::string_view url) {
    const platform::System* system = source.load();
    if (!system) return {};
    platform::ProxyChoice choice = system->proxy_for_url(url);
    const std::string line = proxy_line(choice);
    core::DiagnosticSink* out = report_to.load();
    if (!line.empty() && out) {
        std::unique_lock lock(last_mutex);
        if (line != last_line) {
            last_line = line;
            // The line is remembered before unlocking, so threads that find the same new proxy
            // report it once; writing happens unlocked, so a slow sink does not hold up other
            // requests here.
            lock.unlock();
            core::write_diagnostic_line(*out, line);
        }
    }
    return choice;
}

bool revocation_is_best_effort() {
    // Worked out once, on the first call, which is thread-safe for a local static; missing version
    // data counts as no Schannel.
    static const bool schannel = [] {
        const curl_version_info_data* info = curl().version_info(CURLVERSION_NOW);
        return info && info->ssl_version && std::string_view(info->ssl_version).find("Schannel") != std::string_view::npos;
    }();
    return schannel;
}

}  // namespace velmora::net
