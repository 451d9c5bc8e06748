// The desktop's user-dirs.dirs as the support report's folder look-up reads
// it: a folder it gives is always absolute, valid UTF-8, without a NUL and
// without a trailing slash (the root aside).
#include "core/user_dirs.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::optional<std::string> folder =
        core::user_dir_from_file(fuzz::input_text(data, size), "DOWNLOAD", "/home/oyuncu");
    if (!folder) return 0;
    FUZZ_CHECK(!folder->empty() && folder->front() == '/', "the folder is absolute");
    FUZZ_CHECK(folder->find('\0') == std::string::npos, "the folder holds no NUL");
    FUZZ_CHECK(core::is_valid_utf8(*folder), "the folder is valid UTF-8");
    FUZZ_CHECK(folder->size() == 1 || folder->back() != '/', "no trailing slash");
    return 0;
}
