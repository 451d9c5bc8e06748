// The demo backend's REST query parser on any query string, over the demo's
// own store table: a success is a selection of the table's rows, a refusal a
// PostgREST-style error object.
#include <fstream>
#include <sstream>

#include "fuzz_check.hpp"
#include "rest_query.hpp"

namespace {

const nlohmann::json& rows() {
    static const nlohmann::json table = [] {
        std::ifstream in(VELMORA_DEMO_DATA_DIR "/mod_packages.json");
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str());
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string_view query = fuzz::input_text(data, size);
    FUZZ_CHECK(demo::percent_decode(query).size() <= query.size(), "decoding never grows the text");
    const demo::RestResult result = demo::run_rest_query("mod_packages", rows(), query);
    if (result.status == 200) {
        FUZZ_CHECK(result.body.is_array(), "a success is an array of rows");
        FUZZ_CHECK(result.body.size() <= rows().size(), "a success holds no more rows than the table");
        for (const nlohmann::json& row : result.body) FUZZ_CHECK(row.is_object(), "every row is an object");
    } else {
        FUZZ_CHECK(result.status >= 400 && result.status < 600, "a refusal is an error status");
        FUZZ_CHECK(result.body.is_object() && result.body.contains("message"), "a refusal says why");
    }
    return 0;
}
