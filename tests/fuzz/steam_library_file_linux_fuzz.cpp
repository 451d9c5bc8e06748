// Steam's libraryfolders.vdf as a Linux desktop's game detection reads it
// (KeyValues text with escapes): whatever the file holds, every library
// folder taken from it is one absolute, normalised line of valid UTF-8,
// listed once, and reading never fails outward.
#include "core/keyvalues.hpp"
#include "core/posix_path.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"
#include "launcher/game/steam_linux.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string_view text = fuzz::input_text(data, size);
    const core::KeyValuesText read = core::read_keyvalues(text);
    for (const core::KeyValue& pair : read.pairs)
        FUZZ_CHECK(pair.depth <= core::MAX_KEYVALUES_DEPTH, "no pair is deeper than the limit");

    const launcher::VdfLibraries libraries = launcher::library_folders_from_vdf(text);
    for (std::size_t i = 0; i < libraries.folders.size(); ++i) {
        const std::string& folder = libraries.folders[i];
        FUZZ_CHECK(core::is_absolute_posix_path(folder), "a library folder is absolute");
        FUZZ_CHECK(core::normalize_posix_path(folder) == folder, "a library folder is normalised");
        FUZZ_CHECK(core::is_valid_utf8(folder), "a library folder is valid UTF-8");
        FUZZ_CHECK(folder.find('\0') == std::string::npos, "a library folder holds no NUL");
        for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(libraries.folders[j] != folder, "no folder is listed twice");
    }
    return 0;
}
