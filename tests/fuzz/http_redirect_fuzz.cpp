// The HTTP client's redirect and header rules on server-chosen text (lines:
// the address that answered, the Location value, the method, a header name,
// the status): a followed Location is an absolute address, an http(s)
// address is of its own origin, origins compare symmetrically, a redirect
// only ever turns a method into GET, and the credential headers are
// recognised in any letter case.
#include "fuzz_check.hpp"
#include "net/redirect.hpp"

namespace {

char flip_case(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const auto fields = fuzz::input_fields(fuzz::input_text(data, size), 5);
    const std::string& base = fields[0];
    const std::string& location = fields[1];
    const std::string& method = fields[2];
    const std::string& header = fields[3];
    long status = 0;
    for (char c : fields[4].substr(0, 4)) status = status * 10 + (static_cast<unsigned char>(c) % 10);

    if (const auto next = net::resolve_location(base, location)) {
        FUZZ_CHECK(!net::scheme_of(*next).empty(), "a followed Location is an absolute address");
        const std::string scheme = net::scheme_of(*next);
        if (scheme == "http" || scheme == "https")
            FUZZ_CHECK(net::same_origin(*next, *next), "an address is of its own origin");
        FUZZ_CHECK(net::same_origin(base, *next) == net::same_origin(*next, base), "origins compare symmetrically");
    }
    const std::string after = net::method_after_redirect(status, method);
    FUZZ_CHECK(after == method || after == "GET", "a redirect keeps the method or turns it into GET");
    if (!net::is_redirect_status(status)) FUZZ_CHECK(after == method, "only a redirect changes the method");

    net::Request request;
    std::string flipped;
    for (char c : header) flipped += flip_case(c);
    FUZZ_CHECK(net::is_credential_header(request, header) == net::is_credential_header(request, flipped),
               "header names match in any letter case");
    request.credential_headers.push_back(header);
    FUZZ_CHECK(net::is_credential_header(request, flipped), "a named credential header is recognised");
    return 0;
}
