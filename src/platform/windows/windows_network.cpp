// The user's proxy settings on Windows, through WinHTTP: the settings the
// user made (a fixed proxy with its bypass list, a configuration script,
// automatic detection), and for a script or detection the proxy that
// WinHttpGetProxyForUrl finds for the address.
#include "platform/windows/windows_platform.hpp"
#include "platform/windows/windows_text.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <mutex>

#include "core/proxy_settings.hpp"

namespace velmora::platform {
namespace {

using win::narrow;
using win::widen;

// The strings WinHTTP hands over, freed with GlobalFree.
struct GlobalText {
    LPWSTR text = nullptr;
    ~GlobalText() {
        if (text) GlobalFree(text);
    }
    std::string str() const { return text ? narrow(text) : std::string(); }
};

// One WinHTTP session for the process: the detection's answers are kept
// in it between requests.
HINTERNET session() {
    static HINTERNET handle =
        WinHttpOpen(L"VelmoraLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    return handle;
}

// Automatic detection that found nothing is not tried again in this process:
// on a network without it, every try waits for its DNS and DHCP questions.
std::atomic<bool> detection_failed{false};

ProxyChoice proxy_of(const std::string& proxy) {
    return proxy.empty() ? ProxyChoice{ProxyChoice::Kind::direct, {}}
                         : ProxyChoice{ProxyChoice::Kind::proxy, proxy};
}

// The proxy a configuration script or automatic detection gives, or
// nothing when neither answered.
std::optional<ProxyChoice> automatic_proxy(std::string_view url, bool detect, const std::string& script) {
    HINTERNET handle = session();
    if (!handle) return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    const std::wstring script_address = widen(script);
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!script.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script_address.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(handle, widen(url).c_str(), &options, &info)) return std::nullopt;
    GlobalText proxy{info.lpszProxy}, bypass{info.lpszProxyBypass};
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy.text) return proxy_of({});
    const core::AddressParts parts = core::address_parts(url);
    if (!bypass.str().empty() && core::bypasses_proxy(bypass.str(), parts.host)) return proxy_of({});
    return proxy_of(core::proxy_from_list(proxy.str(), parts.scheme).value_or(""));
}

}  // namespace

ProxyChoice WindowsPlatform::proxy_for_url(std::string_view url) const {
    try {
        WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
        if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return {};  // libcurl's own rules
        GlobalText script{settings.lpszAutoConfigUrl}, fixed{settings.lpszProxy}, bypass{settings.lpszProxyBypass};
        const std::string address(url);
        const bool detect = settings.fAutoDetect && !detection_failed.load();
        if (detect || script.text) {
            if (std::optional<ProxyChoice> found = automatic_proxy(address, detect, script.str())) return *found;
            if (detect && GetLastError() == ERROR_WINHTTP_AUTODETECTION_FAILED) detection_failed.store(true);
        }
        if (!fixed.text) return proxy_of({});
        const core::AddressParts parts = core::address_parts(address);
        if (core::bypasses_proxy(bypass.str(), parts.host)) return proxy_of({});
        return proxy_of(core::proxy_from_list(fixed.str(), parts.scheme).value_or(""));
    } catch (...) {
        return {};  // settings that cannot be read: libcurl decides, as without them
    }
}

}  // namespace velmora::platform
