// Windows' proxy settings as text: which proxy an address takes, and which
// hosts go around it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/proxy_settings.hpp"

namespace velmora::testing {
namespace {

TEST(ProxySettingsTest, TheProxyOfTheListForEachScheme) {
    const struct {
        const char* list;
        const char* scheme;
        std::optional<std::string> proxy;
    } cases[] = {
        {"vekil.okul.example:8080", "https", "vekil.okul.example:8080"},
        {"http=a:3128;https=b:3129", "https", "b:3129"},
        {"http=a:3128;https=b:3129", "http", "a:3128"},
        {"HTTPS=b:3129", "https", "b:3129"},
        {"http=a:3128", "https", std::nullopt},  // no entry for https and none for all
        {"ftp=f:21 genel:8080", "https", "genel:8080"},
        {"http://a:3128/", "http", "a:3128"},
        {"https=http://b:3129;a:1", "https", "b:3129"},
        {"", "https", std::nullopt},
        {" ; ;", "http", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(core::proxy_from_list(c.list, c.scheme), c.proxy) << c.list << " " << c.scheme;
}

TEST(ProxySettingsTest, HostsOnTheBypassListGoDirect) {
    const struct {
        const char* list;
        const char* host;
        bool bypass;
    } cases[] = {
        {"<local>", "intranet", true},
        {"<local>", "velmora.com.tr", false},
        {"*.okul.example", "cdn.okul.example", true},
        {"*.okul.example", "okul.example", false},
        {"10.*;192.168.*", "10.1.2.3", true},
        {"10.*;192.168.*", "110.1.2.3", false},
        {"VELMORA.COM.TR", "velmora.com.tr", true},
        {"*velmora*", "api.velmora.com.tr", true},
        {"", "velmora.com.tr", false},
        {"127.0.0.1 localhost", "127.0.0.1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(core::bypasses_proxy(c.list, c.host), c.bypass) << c.list << " " << c.host;
}

TEST(ProxySettingsTest, TheSchemeAndHostOfAnAddress) {
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
    } cases[] = {
        {"https://velmora.com.tr/api/launcher/version", "https", "velmora.com.tr"},
        {"HTTP://127.0.0.1:8765/x?y=1", "http", "127.0.0.1"},
        {"https://kullanici:parola@cdn.example:443/a", "https", "cdn.example"},
        {"http://[::1]:9/x", "http", "::1"},
        {"velmora.com.tr/x", "", ""},
    };
    for (const auto& c : cases) {
        const core::AddressParts parts = core::address_parts(c.url);
        EXPECT_EQ(parts.scheme, c.scheme) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
    }
}

}  // namespace
}  // namespace velmora::testing
