// Record fields as the library, store and patch-notes views show them: every
// shown field and selling point is one line of valid UTF-8, whatever the
// reply holds.
#include "core/bounded_json.hpp"
#include "core/display_text.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"

namespace {

using nlohmann::json;

bool one_line(const std::string& text) {
    for (const char* line_break : {"\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        if (text.find(line_break) != std::string::npos) return false;
    return true;
}

void check_shown(const std::string& text) {
    FUZZ_CHECK(velmora::core::is_valid_utf8(text), "a shown field is valid UTF-8");
    FUZZ_CHECK(one_line(text), "a shown field is one line");
}

void check_record(const json& record) {
    for (const char* key : {"title", "description", "version", "price"})
        check_shown(velmora::core::field_text(record, key, "varsayılan"));
    for (const char* list : {"features", "added_features"}) {
        if (!record.is_object() || !record.contains(list) || !record.at(list).is_array()) continue;
        std::size_t shown = 0;
        for (const json& item : record.at(list)) {
            if (shown++ == 3) break;
            check_shown(velmora::core::value_text(item));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    json reply;
    try {
        reply = velmora::core::parse_bounded_json(velmora::fuzz::input_text(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    // A library reply holds its records under "library"; the REST tables are arrays.
    const json* records = &reply;
    if (reply.is_object() && reply.contains("library")) records = &reply.at("library");
    if (records->is_array()) {
        for (const json& record : *records) check_record(record);
    } else {
        check_record(*records);
    }
    return 0;
}
