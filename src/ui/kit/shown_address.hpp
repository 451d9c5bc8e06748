// Web addresses as the user may see them: without their query string and
// fragment, where a signed download address carries its token.
#pragma once

#include <string>
#include <string_view>

namespace velmora::ui {

// `text` with the query ("?…") and fragment ("#…") cut from every http:// or
// https:// address in it; the rest of the text stays as it is. An address
// ends at white space, a quotation mark, an apostrophe or an angle bracket.
std::string without_address_queries(std::string_view text);

}  // namespace velmora::ui
