/*
 * Answers the address questions of a redirect through libcurl's URL parser: parse loads an address
 * into an owned handle, part copies one component out, and resolve_location, scheme_of and
 * same_origin build on the two. An address that does not parse gives nullopt, an empty string or
 * false. The rules for status, method and header names are plain comparisons. Nothing is
 * remembered between calls, so their order does not matter.
 */
#include "net/redirect.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "net/curl_functions.hpp"

namespace velmora::net {

namespace {

struct UrlDeleter {
    void operator()(CURLU* handle) const noexcept { curl().url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Only A to Z change, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lower);
    return text;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

UrlHandle parse(const std::string& url) {
    UrlHandle handle(curl().url());
    // CURLU_NON_SUPPORT_SCHEME accepts schemes this libcurl cannot transfer, so scheme_of can
    // still name them for the caller to judge.
    if (!handle || curl().url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return handle;
}

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl().url_get(handle, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string result(text);
    // libcurl allocated the text, so its own free must release it, after the copy is made.
    curl().free(text);
    return result;
}

}  // namespace

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
    // With a base path of "/x/y", the location "../z" leads to "/z"; an absolute location replaces
    // the base entirely.
    UrlHandle handle = parse(base);
    // A relative location is resolved against what the handle holds, the
    // way libcurl resolves the redirects it follows itself.
    if (!handle || curl().url_set(handle.get(), CURLUPART_URL, location.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    std::optional<std::string> next = part(handle.get(), CURLUPART_URL);
    // libcurl can hand back an address it refuses to read again (from
    // "http:/%%7Fz08" after an address of another scheme): such a Location
    // is not followed.
    if (!next || !parse(*next)) return std::nullopt;
    return next;
}

std::string scheme_of(const std::string& url) {
    UrlHandle handle = parse(url);
    if (!handle) return {};
    return lowered(part(handle.get(), CURLUPART_SCHEME).value_or(""));
}

bool same_origin(const std::string& a, const std::string& b) {
    UrlHandle first = parse(a);
    UrlHandle second = parse(b);
    // An address that cannot be parsed shares an origin with nothing, not even with an identical
    // text.
    if (!first || !second) return false;
    for (CURLUPart which : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        // CURLU_DEFAULT_PORT fills in an unwritten port, so https with and without ":443" compare
        // equal. A scheme without a known default port and with none written yields no port, and
        // the answer is false.
        unsigned int flags = which == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
        auto x = part(first.get(), which, flags);
        auto y = part(second.get(), which, flags);
        if (!x || !y || lowered(*x) != lowered(*y)) return false;
    }
    return true;
}

// Methods are compared case-sensitively, so "post" is not rewritten on a 302. A DELETE becomes GET
// on 303 but stays DELETE on 302.
std::string method_after_redirect(long status, const std::string& method) {
    if ((status == 301 || status == 302) && method == "POST") return "GET";
    if (status == 303 && method != "GET" && method != "HEAD") return "GET";
    return method;
}

bool is_credential_header(const Request& request, std::string_view name) {
    static constexpr std::array<std::string_view, 4> always{"Authorization", "Proxy-Authorization", "Cookie",
                                                            "apikey"};
    // Header names match in any letter case; the request's own list can add to the fixed names but
    // not remove one.
    auto matches = [&](std::string_view credential) { return iequals(credential, name); };
    return std::any_of(always.begin(), always.end(), matches) ||
           std::any_of(request.credential_headers.begin(), request.credential_headers.end(), matches);
}

}  // namespace velmora::net
