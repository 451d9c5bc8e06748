// Web addresses as a person may see them: without their query string and
// fragment, where a signed download address carries its token and a REST
// query its filters.
#pragma once

#include <string>
#include <string_view>

namespace velmora::core {

// `text` with the query ("?…") and fragment ("#…") cut from every http:// or
// https:// address in it; the rest of the text stays as it is. An address
// ends at white space, a quotation mark, an apostrophe or an angle bracket.
std::string without_address_queries(std::string_view text);

// One address without its query and fragment.
std::string address_without_query(std::string_view address);

}  // namespace velmora::core
