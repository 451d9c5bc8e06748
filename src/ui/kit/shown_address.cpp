/*
 * Passes the text to the core routine and returns its result.
 */
#include "ui/kit/shown_address.hpp"

#include "core/address_query.hpp"

namespace velmora::ui {

std::string without_address_queries(std::string_view text) { return core::without_address_queries(text); }

}  // namespace velmora::ui
