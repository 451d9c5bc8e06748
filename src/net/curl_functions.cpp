/*
 * Fills one table of libcurl function pointers on first use and hands it to every caller of
 * curl(). With VELMORA_CURL_ON_DEMAND the library is opened at run time and its symbols are looked
 * up by name; otherwise the table takes the addresses of the linked functions. The error text
 * carries a failed load from the loader to curl(), which throws it.
 */
#include "net/curl_functions.hpp"

#include <mutex>
#include <string>

#include "net/http_client.hpp"

#if defined(VELMORA_CURL_ON_DEMAND)
#include "platform/shared_library.hpp"
#endif

namespace velmora::net {

#if defined(VELMORA_CURL_ON_DEMAND)
// After a failure the table is incomplete, so test error before calling through it.
CurlFunctions load_curl_functions(const char* file, std::string& error) {
    CurlFunctions functions;
    void* library = platform::load_shared_library(file, error);
    if (!library) return functions;
#define VELMORA_CURL_LOOKUP(name)                                                                              \
    functions.name = reinterpret_cast<decltype(functions.name)>(                                                 \
        platform::shared_library_symbol(library, "curl_" #name));                                                \
    if (!functions.name) {                                                                                       \
        error = std::string(file) + " has no curl_" #name;                                                       \
        return functions;                                                                                        \
    }
    // Expands once per listed name and returns at the first one missing; an entry easy_init would
    // look up "curl_easy_init".
    VELMORA_CURL_FUNCTIONS(VELMORA_CURL_LOOKUP)
#undef VELMORA_CURL_LOOKUP
    return functions;
}
#endif

namespace {

#if defined(VELMORA_CURL_ON_DEMAND)
CurlFunctions load(std::string& error) { return load_curl_functions(LIBCURL, error); }
#else
CurlFunctions load(std::string&) {
    CurlFunctions functions;
#define VELMORA_CURL_ADDRESS(name) functions.name = &::curl_##name;
    VELMORA_CURL_FUNCTIONS(VELMORA_CURL_ADDRESS)
#undef VELMORA_CURL_ADDRESS
    return functions;
}
#endif

}  // namespace

const CurlFunctions& curl() {
    static std::once_flag once;
    static CurlFunctions functions;
    static std::string error;
    // Threads arriving together wait for the one load. A load that returns with an error still
    // counts as done, so it is not tried again and later calls throw the same text.
    std::call_once(once, [] { functions = load(error); });
    if (!error.empty()) throw HttpError("libcurl could not be loaded: " + error);
    return functions;
}

}  // namespace velmora::net
