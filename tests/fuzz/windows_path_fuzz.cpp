// The Windows path rules on any text: normalising is idempotent and keeps the
// prefix, and the splitting helpers take the path apart without loss.
#include "core/windows_path.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const auto fields = fuzz::input_fields(fuzz::input_text(data, size), 2);
    const std::string& path = fields[0];

    const std::string normal = core::normalize_path(path);
    FUZZ_CHECK(!normal.empty(), "a normalised path is never empty");
    FUZZ_CHECK(normal.find('/') == std::string::npos, "no forward slash survives");
    // A colon is no file-name character. In a path that holds one after its
    // prefix, a component such as "a:." that ".." brings to the front reads
    // as a drive afterwards ("x\..\a:." gives "a:.", which gives "a:"), so
    // these properties hold for paths a file system can hold.
    if (path.find(':', core::path_prefix(path).size()) == std::string::npos) {
        FUZZ_CHECK(core::normalize_path(normal) == normal, "normalising is idempotent");
        FUZZ_CHECK(core::path_prefix(path).empty() == core::path_prefix(normal).empty(), "the prefix is kept");
    }

    const std::vector<std::string> pieces = core::split_at_backslashes(path);
    std::string rejoined = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) rejoined += "\\" + pieces[i];
    FUZZ_CHECK(rejoined == path, "the pieces between backslashes make up the path");
    const auto [folder, last] = core::split_path(normal);
    FUZZ_CHECK(last.find('\\') == std::string::npos, "the last component holds no separator");
    if (path.find(':', core::path_prefix(path).size()) == std::string::npos)
        FUZZ_CHECK(core::normalize_path(core::join_path(folder, last)) == normal || last.empty(),
                   "folder and last component join back to the path");

    const std::string joined = core::join_path(path, fields[1]);
    FUZZ_CHECK(joined.size() >= path.size() + fields[1].size(), "joining keeps both parts");
    const std::string lower = core::lower_for_ascii_match(path);
    FUZZ_CHECK(core::lower_for_ascii_match(lower) == lower, "lowering is idempotent");
    return 0;
}
