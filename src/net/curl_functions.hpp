// The libcurl functions the client calls, reached through one table. Where
// libcurl is a shared library of the system, the first request loads it:
// libcurl brings some three dozen libraries (TLS, Kerberos, LDAP, SSH, ...)
// whose loading would otherwise be paid by every start before its window
// shows. Where it is linked in, the table holds its functions directly.
#pragma once

#include <curl/curl.h>

#include <string>

namespace velmora::net {

#define VELMORA_CURL_FUNCTIONS(X)                                                                                    \
    X(global_init)                                                                                                   \
    X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_strerror) X(easy_cleanup)                                     \
    X(multi_init) X(multi_add_handle) X(multi_perform) X(multi_poll) X(multi_info_read) X(multi_remove_handle)       \
    X(multi_strerror) X(multi_cleanup)                                                                               \
    X(slist_append) X(slist_free_all)                                                                                \
    X(url) X(url_set) X(url_get) X(url_cleanup) X(free) X(version_info)

struct CurlFunctions {
#define VELMORA_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    VELMORA_CURL_FUNCTIONS(VELMORA_CURL_MEMBER)
#undef VELMORA_CURL_MEMBER
};

// libcurl's functions, loaded by the first call (once, whichever thread
// makes it). Throws HttpError when libcurl cannot be loaded or lacks one of
// them; every later call throws the same.
const CurlFunctions& curl();

#if defined(VELMORA_CURL_ON_DEMAND)
// The table from the shared library `file`; on failure (no such library, or
// one of the functions missing) `error` says why and the table is partial.
CurlFunctions load_curl_functions(const char* file, std::string& error);
// The soname of libcurl's ABI 4, the one the headers describe.
inline constexpr const char* LIBCURL = "libcurl.so.4";
#endif

}  // namespace velmora::net
