/*
 * Looks the code up in one fixed switch that covers selected 4xx and 5xx codes only, so success
 * and redirect codes such as 200 or 302 give the same empty view as an unknown number.
 */
#include "net/http_status.hpp"

namespace velmora::net {

// The view points at a string literal, so it stays valid for the whole run and needs no copy.
std::string_view reason_phrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        // Empty means no phrase is listed, as for 418; callers have to cope with that.
        default: return "";
    }
}

}  // namespace velmora::net
