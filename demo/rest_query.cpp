/*
 * Answers a PostgREST-style query over table rows held in memory as JSON. run_rest_query gathers
 * pointers to the rows, then walks the parameters from left to right: a filter narrows those
 * pointers at once, while ordering, paging and column choice are stored for later. Then come the
 * sort, the check of the selected columns, the offset and limit, and last the copying of rows, or
 * of their chosen columns, into the result. A parameter that is refused ends the run with an error
 * object in place of rows.
 */
#include "rest_query.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace velmora::demo {

namespace {

using nlohmann::json;

RestResult error(int status, std::string code, std::string message, std::string hint = {}) {
    // Fields without content stay present as null, so a client finds the same four keys in each
    // error.
    json body{{"code", std::move(code)}, {"details", nullptr}, {"hint", nullptr}, {"message", std::move(message)}};
    if (!hint.empty()) body["hint"] = std::move(hint);
    return {status, std::move(body)};
}

// The pieces are views into `text`, which must outlive them. Even empty text gives one piece, and
// neighbouring separators give an empty one: "a,,b" yields "a", "" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

std::optional<double> as_number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12abc" leaves `end` short of the
    // terminator and does not count as a number.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Three-way comparison of a cell with a filter's text, the text read as the
// cell's type. nullopt: not comparable (SQL NULL, or a type mismatch).
std::optional<int> compare_cell(const json& cell, const std::string& text) {
    if (cell.is_null()) return std::nullopt;
    if (cell.is_boolean()) {
        if (text != "true" && text != "false") return std::nullopt;
        bool wanted = text == "true";
        return cell.get<bool>() == wanted ? 0 : (cell.get<bool>() ? 1 : -1);
    }
    if (cell.is_number()) {
        // Numbers compare by value, not as text: a cell of 10 against "9" gives 1, though "10"
        // sorts before "9" as a string.
        auto wanted = as_number(text);
        if (!wanted) return std::nullopt;
        double value = cell.get<double>();
        return value < *wanted ? -1 : (value > *wanted ? 1 : 0);
    }
    if (cell.is_string()) {
        int c = cell.get<std::string>().compare(text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return std::nullopt;
}

// Sort order of two cells: NULL sorts last in ascending order, as in
// PostgreSQL.
int compare_cells(const json& a, const json& b) {
    bool a_null = a.is_null(), b_null = b.is_null();
    if (a_null || b_null) return a_null == b_null ? 0 : (a_null ? 1 : -1);
    if (a.is_number() && b.is_number()) {
        double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_string() && b.is_string()) {
        int c = a.get<std::string>().compare(b.get<std::string>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.is_boolean() && b.is_boolean()) return static_cast<int>(a.get<bool>()) - static_cast<int>(b.get<bool>());
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool has_column(const json& rows, const std::string& column) {
    // Rows carry no schema, so a column exists when at least one row has it; an empty table has
    // nothing to check against and accepts any name.
    if (rows.empty()) return true;
    return std::any_of(rows.begin(), rows.end(), [&](const json& row) { return row.is_object() && row.contains(column); });
}

// A column absent from this row reads as null, so filters, sorting and projection treat it like a
// stored null.
json cell_of(const json& row, const std::string& column) {
    if (!row.is_object()) return nullptr;
    auto it = row.find(column);
    return it == row.end() ? json(nullptr) : *it;
}

struct OrderKey {
    std::string column;
    bool descending = false;
};

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes first, so that both digits can be read. "%2C" becomes 2 * 16 + 12
        // = 44, a comma; a broken escape such as "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

RestResult run_rest_query(const std::string& table, const json& rows, std::string_view raw_query) {
    if (!rows.is_array()) return error(500, "XX000", "table " + table + " is not a list of rows");

    std::vector<std::string> selected;
    std::vector<OrderKey> order;
    std::optional<std::size_t> limit;
    std::size_t offset = 0;
    json result = json::array();
    std::vector<const json*> kept;
    for (const json& row : rows) kept.push_back(&row);

    if (!raw_query.empty()) {
        for (std::string_view pair : split(raw_query, '&')) {
            if (pair.empty()) continue;
            auto eq = pair.find('=');
            // Decoding follows the split at '&' and '=', so an encoded "%26" stays part of its
            // value. Lists are split after decoding, so "%2C" separates columns just as a comma
            // does.
            std::string key = percent_decode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
            if (key == "select") {
                if (value != "*") {
                    for (auto column : split(value, ',')) selected.emplace_back(column);
                }
            } else if (key == "order") {
                for (auto item : split(value, ',')) {
                    auto parts = split(item, '.');
                    // parts[0] is there even for an empty item, since split returns at least one
                    // piece.
                    OrderKey k{std::string(parts[0]), false};
                    for (std::size_t i = 1; i < parts.size(); ++i) {
                        if (parts[i] == "desc") k.descending = true;
                        else if (parts[i] != "asc" && parts[i] != "nullslast" && parts[i] != "nullsfirst")
                            return error(400, "PGRST100", "\"failed to parse order (" + value + ")\"",
                                         "unexpected \"" + std::string(parts[i]) + "\"");
                    }
                    if (!has_column(rows, k.column))
                        return error(400, "42703", "column " + table + "." + k.column + " does not exist");
                    order.push_back(std::move(k));
                }
            } else if (key == "limit" || key == "offset") {
                char* end = nullptr;
                unsigned long long n = std::strtoull(value.c_str(), &end, 10);
                // strtoull accepts a minus sign and wraps the number round, so "-1" has to be
                // refused by its first character; the `end` test refuses "10x".
                if (value.empty() || end != value.c_str() + value.size() || value[0] == '-')
                    return error(400, "PGRST100", "\"failed to parse " + key + " (" + value + ")\"");
                if (key == "limit") limit = static_cast<std::size_t>(n);
                else offset = static_cast<std::size_t>(n);
            } else {
                // The first dot alone divides the value, so "eq.3.5" is the operator "eq" with the
                // operand "3.5".
                auto dot = value.find('.');
                std::string op = value.substr(0, dot);
                std::string operand = dot == std::string::npos ? std::string() : value.substr(dot + 1);
                static const char* const known[] = {"eq", "neq", "gt", "gte", "lt", "lte", "is"};
                if (dot == std::string::npos || std::find(std::begin(known), std::end(known), op) == std::end(known))
                    return error(400, "PGRST100", "\"failed to parse filter (" + value + ")\"");
                // Looks at the whole table and not at `kept`, so that rows removed by an earlier
                // filter cannot make a column seem missing.
                if (!has_column(rows, key))
                    return error(400, "42703", "column " + table + "." + key + " does not exist");
                std::vector<const json*> matching;
                for (const json* row : kept) {
                    json cell = cell_of(*row, key);
                    bool match = false;
                    // `is` bypasses compare_cell, which has no answer for null; the other
                    // operators therefore match no null cell, not even `neq`.
                    if (op == "is") {
                        if (operand == "null") match = cell.is_null();
                        else if (operand == "true" || operand == "false")
                            match = cell.is_boolean() && cell.get<bool>() == (operand == "true");
                        else return error(400, "PGRST100", "\"failed to parse filter (" + value + ")\"");
                    } else if (auto c = compare_cell(cell, operand)) {
                        match = (op == "eq" && *c == 0) || (op == "neq" && *c != 0) || (op == "gt" && *c > 0) ||
                                (op == "gte" && *c >= 0) || (op == "lt" && *c < 0) || (op == "lte" && *c <= 0);
                    }
                    if (match) matching.push_back(row);
                }
                // The next filter sees just these rows, so several filters combine as AND.
                kept = std::move(matching);
            }
        }
    }

    if (!order.empty()) {
        // The first key that differs decides. Rows equal in all keys keep their table order, which
        // keeps pages cut by offset and limit consistent between calls.
        std::stable_sort(kept.begin(), kept.end(), [&](const json* a, const json* b) {
            for (const OrderKey& k : order) {
                json x = cell_of(*a, k.column), y = cell_of(*b, k.column);
                int c = compare_cells(x, y);
                if (c == 0) continue;
                // Reversing also puts NULLs first, as PostgreSQL does.
                return (k.descending ? -c : c) < 0;
            }
            return false;
        });
    }
    for (const std::string& column : selected) {
        if (!has_column(rows, column)) return error(400, "42703", "column " + table + "." + column + " does not exist");
    }
    std::size_t end = kept.size();
    // With 10 rows, offset 4 and limit 3, `end` is 7 and rows 4 to 6 are returned. An offset of 12
    // leaves `end` at 10, so the loop does not run and the result is an empty list.
    if (limit) end = std::min(end, offset + *limit);
    for (std::size_t i = offset; i < end; ++i) {
        const json& row = *kept[i];
        if (selected.empty() || !row.is_object()) {
            result.push_back(row);
        } else {
            json projected = json::object();
            // Projection comes after the sort, so a query can order by a column it does not
            // select.
            for (const std::string& column : selected) projected[column] = cell_of(row, column);
            result.push_back(std::move(projected));
        }
    }
    return {200, std::move(result)};
}

}  // namespace velmora::demo
