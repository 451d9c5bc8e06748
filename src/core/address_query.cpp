/*
 * Cuts query strings and fragments out of web addresses, either in running text or in a single
 * address. For running text, next_address finds the next scheme, the address is taken up to its
 * closing character, and the text before it, the shortened address and any closing punctuation are
 * appended in turn.
 */
#include "core/address_query.hpp"

#include <algorithm>
#include <cctype>

#include "core/ascii_case.hpp"

namespace velmora::core {
namespace {

bool ends_address(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>';
}

// Where the next address starts at or after `from`, or npos.
std::size_t next_address(std::string_view text, std::size_t from) {
    std::size_t best = std::string_view::npos;
    for (std::string_view scheme : {"http://", "https://"}) {
        for (std::size_t at = from; at + scheme.size() <= text.size(); ++at) {
            if (ascii_lower(text.substr(at, scheme.size())) == scheme) {
                best = std::min(best, at);
                break;
            }
        }
    }
    return best;
}

}  // namespace

std::string without_address_queries(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = next_address(text, pos);
        if (start == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        std::size_t end = start;
        while (end < text.size() && !ends_address(text[end])) ++end;
        std::string_view address = text.substr(start, end - start);
        const std::size_t cut = address.find_first_of("?#");
        // A full stop or comma right after an address belongs to the sentence.
        std::string_view trailer;
        if (cut != std::string_view::npos) {
            std::size_t keep = address.size();
            while (keep > cut && (address[keep - 1] == '.' || address[keep - 1] == ',' || address[keep - 1] == ')'))
                --keep;
            trailer = address.substr(keep);
            address = address.substr(0, cut);
        }
        out.append(text.substr(pos, start - pos));
        out.append(address);
        out.append(trailer);
        pos = end;
    }
    return out;
}

std::string address_without_query(std::string_view address) {
    // Without either mark the search gives npos, which min turns into the full length.
    return std::string(address.substr(0, std::min(address.find_first_of("?#"), address.size())));
}

}  // namespace velmora::core
