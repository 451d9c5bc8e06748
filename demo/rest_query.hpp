// The small part of the PostgREST query language the demo database speaks:
// select=*|col,col  COL=OP.VALUE (eq, neq, gt, gte, lt, lte, is)
// order=COL.asc|desc[,...]  limit=N  offset=N
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velmora::demo {

struct RestResult {
    int status = 200;
    nlohmann::json body;  // the rows, or a PostgREST-style error object
};

// Percent-decodes a query component ('+' stays '+', as PostgREST reads it).
std::string percent_decode(std::string_view text);

// Applies the raw query string (without '?') to the rows of `table`.
RestResult run_rest_query(const std::string& table, const nlohmann::json& rows, std::string_view raw_query);

}  // namespace velmora::demo
