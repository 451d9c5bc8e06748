// Steam's libraryfolders.vdf as the game detection reads it, on an in-memory
// machine where three libraries exist: whatever the file holds, the list is
// made of distinct existing "steamapps" folders, each one line of UTF-8, and
// reading never fails outward.
#include "core/utf8.hpp"
#include "core/windows_path.hpp"
#include "fuzz_check.hpp"
#include "launcher/game/game_detector.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    testing::MemoryPlatform machine;
    machine.set_registry(platform::RegistryHive::current_user, "Software\\Valve\\Steam", "SteamPath",
                                "C:\\Steam");
    machine.add_file("C:\\Steam\\steamapps\\libraryfolders.vdf", std::string(fuzz::input_text(data, size)));
    machine.add_folder("D:\\SteamLibrary\\steamapps");
    machine.add_folder("E:\\Oyunlar Ğ!\\Steam Kütüphanesi\\steamapps");

    testing::TextSink out;
    const std::vector<std::string> folders = launcher::get_steam_library_folders(machine, out);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        FUZZ_CHECK(machine.exists(folder), "a listed library exists");
        FUZZ_CHECK(core::lower_for_ascii_match(core::last_component(folder)) == "steamapps",
                   "a listed library is a steamapps folder");
        FUZZ_CHECK(core::is_valid_utf8(folder), "a listed library is valid UTF-8");
        FUZZ_CHECK(folder.find_first_of("\r\n") == std::string::npos, "a listed library is one line");
        for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(folders[j] != folder, "no library is listed twice");
    }
    return 0;
}
