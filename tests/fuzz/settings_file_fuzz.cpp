// The settings file as read from disk: always an object, and what is written
// back reads as the same settings and is written the same way again.
#include "core/settings_file.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const core::Settings settings = core::parse_settings(fuzz::input_text(data, size));
    FUZZ_CHECK(settings.is_object(), "settings are always an object");
    const std::string written = core::format_settings(settings);  // texts read are valid UTF-8
    const core::Settings again = core::parse_settings(written);
    FUZZ_CHECK(again == settings, "the written file reads as the same settings");
    FUZZ_CHECK(core::format_settings(again) == written, "writing is stable");
    return 0;
}
