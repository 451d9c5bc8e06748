// The two readers of a rolled-back update's traces: the file of versions
// that failed (beside the settings) and a failure marker (in the temporary
// folder, where any program may write). Whatever the bytes, both give only
// versions the updater itself could have written, the file at most
// MAX_FAILED_VERSIONS of them, and what is written back reads the same.
#include "fuzz_check.hpp"
#include "launcher/update/update_markers.hpp"
#include "launcher/update/update_rollback.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string_view bytes = fuzz::input_text(data, size);

    const std::vector<std::string> versions = launcher::parse_failed_versions(bytes);
    FUZZ_CHECK(versions.size() <= launcher::MAX_FAILED_VERSIONS, "the file keeps a bounded list");
    for (const std::string& version : versions)
        FUZZ_CHECK(launcher::is_marker_version(version), "only plain versions are read");
    FUZZ_CHECK(launcher::parse_failed_versions(launcher::format_failed_versions(versions)) == versions,
               "the written file reads as the same versions");

    if (const auto version = launcher::read_failure_marker(bytes)) {
        FUZZ_CHECK(launcher::is_marker_version(*version), "a marker names a plain version");
        FUZZ_CHECK(bytes.find(*version) != std::string_view::npos, "the version is the marker's own text");
    }
    return 0;
}
