// Steam's appmanifest_491560.acf as the Linux game detection reads it: the
// installdir it takes is always one plain folder name under steamapps/common
// (never empty, never ".", "..", a slash or a NUL, always valid UTF-8), so no
// manifest can point the detection outside the library.
#include "core/utf8.hpp"
#include "fuzz_check.hpp"
#include "launcher/game/steam_linux.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::optional<std::string> name = launcher::install_dir_from_manifest(fuzz::input_text(data, size));
    if (!name) return 0;
    FUZZ_CHECK(!name->empty(), "the name is not empty");
    FUZZ_CHECK(*name != "." && *name != "..", "the name is no dot folder");
    FUZZ_CHECK(name->find('/') == std::string::npos, "the name holds no slash");
    FUZZ_CHECK(name->find('\0') == std::string::npos, "the name holds no NUL");
    FUZZ_CHECK(core::is_valid_utf8(*name), "the name is valid UTF-8");
    return 0;
}
