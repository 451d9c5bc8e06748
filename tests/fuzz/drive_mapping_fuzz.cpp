// The posix drive mapping: a drive path never leads outside its drive's
// folder, and the mapping does not depend on how the path was written.
#include <filesystem>

#include "core/windows_path.hpp"
#include "fuzz_check.hpp"
#include "platform/posix/posix_platform.hpp"

namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    (void)path_at;
    return folder_end == folder.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string path(fuzz::input_text(data, size));
    const std::string root = "/drives";
    const std::string host = platform::map_windows_path_to_host(path, root);
    FUZZ_CHECK(host.find('\0') == std::string::npos, "a host path holds no NUL");
    // A colon after the prefix names nothing on Windows, and ".." before such
    // a component lets normalising turn it into a drive ("h\..\C:." reads
    // "C:."), as the path rules' normalising does: the two then differ.
    const bool plain_components = path.find(':', core::path_prefix(path).size()) == std::string::npos;
    if (!path.empty() && path.find('\0') == std::string::npos && plain_components)
        FUZZ_CHECK(platform::map_windows_path_to_host(core::normalize_path(path), root) == host,
                   "a path and its normal form map alike");
    if (path.size() >= 2 && path[1] == ':' && is_drive_letter(path[0]) && !host.empty()) {
        const char letter = static_cast<char>(path[0] >= 'a' ? path[0] - 'a' + 'A' : path[0]);
        const std::filesystem::path drive = std::filesystem::path(root) / std::string(1, letter);
        FUZZ_CHECK(inside(std::filesystem::path(host).lexically_normal(), drive),
                   "a drive path maps inside its drive folder");
    }
    return 0;
}
