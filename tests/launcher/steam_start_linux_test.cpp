// Starting the game through the player's Steam on a Linux desktop: the
// order of the programs that may take the address, the outcomes and texts
// the window shows, and one run with stand-in programs on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "launcher/game/game_detector.hpp"
#include "platform/posix/posix_platform.hpp"
#include "support/memory_platform.hpp"
#include "support/scoped_env.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Kind = platform::ProgramAnswer::Kind;
using Strings = std::vector<std::string>;

// The expected window texts are spelled out in full here, so a change to the wording or the App ID
// fails these tests.
const std::string STEAM_MESSAGE = "Steam üzerinden The Bus (App ID: 491560) başlatılıyor...";
const std::string NOT_FOUND_MESSAGE = "The Bus oyun dizini veya Steam başlatıcısı bulunamadı.";
// Program and arguments are joined by blanks, the form in which programs_asked records each
// request.
const std::string XDG = "xdg-open steam://rungameid/491560";
const std::string STEAM = "steam steam://rungameid/491560";
const std::string FLATPAK = "flatpak run com.valvesoftware.Steam steam://rungameid/491560";

// Each case scripts what the programs answer and pins the requests made, the result, the message
// and the text written to the sink. A program listed with an empty answer counts as having taken
// the address, and the search ends there.
TEST(SteamStartLinuxTest, ProgramsAreTriedInOrderUntilOneTakesTheAddress) {
    const struct {
        const char* name;
        std::map<std::string, platform::ProgramAnswer> answers;  // missing: not found
        bool prefer_steam;
        Strings asked;
        // A failure puts its reasons in one of two places. With Steam preferred the message is
        // general and the reasons go to the diagnostics; otherwise the message carries them and
        // the diagnostics stay empty.
        bool success;
        std::string message;
        std::string diagnostics;
    } cases[] = {
        {"the desktop takes it", {{"xdg-open", {}}}, true, {XDG}, true, STEAM_MESSAGE, ""},
        {"no xdg-open: the steam command", {{"steam", {}}}, true, {XDG, STEAM}, true, STEAM_MESSAGE, ""},
        {"the desktop has no handler: the steam command",
         {{"xdg-open", {Kind::refused, "xdg-open: exit status 4"}}, {"steam", {}}}, true, {XDG, STEAM}, true,
         STEAM_MESSAGE, ""},
        {"only the Flatpak client", {{"flatpak", {}}}, true, {XDG, STEAM, FLATPAK}, true, STEAM_MESSAGE, ""},
        {"nothing takes it", {{"flatpak", {Kind::refused, "flatpak: exit status 1"}}}, true, {XDG, STEAM, FLATPAK},
         false, NOT_FOUND_MESSAGE,
         "Steam protocol launch failed, falling back to direct exe: xdg-open: not found on PATH; steam: not found "
         "on PATH; flatpak: exit status 1\n"},
        {"Steam not preferred and nothing takes it", {}, false, {XDG, STEAM, FLATPAK}, false,
         "Oyun başlatılamadı: xdg-open: not found on PATH; steam: not found on PATH; flatpak: not found on PATH",
         ""},
        {"Steam not preferred, the steam command takes it", {{"steam", {}}}, false, {XDG, STEAM}, true,
         STEAM_MESSAGE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPlatform os;
        os.style = core::PathStyle::posix;
        os.home = "/home/deck";
        const std::string game = "/home/deck/.local/share/Steam/steamapps/common/The Bus";
        // The executable exists in every case, so the check that no process was started means
        // something: even when the diagnostics speak of a direct start, nothing is run here.
        os.add_file(game + "/TheBus.exe", "MZ");
        // The lambda keeps its own copy of the map, so it does not depend on the case it came
        // from.
        const auto answers = c.answers;
        os.program_answers = [answers](std::string_view program, const Strings&) -> platform::ProgramAnswer {
            // A program missing from the map gets the same text a real search would report. These
            // texts, joined by "; ", form the reasons expected above.
            auto found = answers.find(std::string(program));
            if (found != answers.end()) return found->second;
            return {Kind::not_found, std::string(program) + ": not found on PATH"};
        };
        TextSink out;
        const launcher::LaunchResult result = launcher::launch_game(os, game, out, c.prefer_steam);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(out.str(), c.diagnostics);
        // Compares the order and also the end of the search: when steam takes the address, the
        // list is xdg-open, steam, and flatpak must not appear.
        EXPECT_EQ(os.programs_asked, c.asked);
        EXPECT_TRUE(os.opened_addresses.empty());  // never the Windows shell
        EXPECT_TRUE(os.started_processes.empty());  // never the Windows executable
    }
}

// Stand-in programs on PATH: no xdg-open there, so the steam command gets
// the address.
TEST(SteamStartLinuxTest, AMissingXdgOpenFallsBackToTheSteamCommand) {
    // mkdtemp overwrites the six X characters in this string, so from the next line on pattern
    // holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "velmora-path-XXXXXX").string();
    // A fatal check, because everything below writes into this folder and finally removes it.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path bin = fs::path(pattern) / "bin";
    fs::create_directories(bin);
    const fs::path asked = fs::path(pattern) / "steam-asked.txt";
    // The script records its arguments one per line. The temporary stream closes at the end of
    // this statement, so the script is complete before anything can run it.
    std::ofstream(bin / "steam") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << asked.string() << "'\nexit 0\n";
    fs::permissions(bin / "steam", fs::perms::owner_all, fs::perm_options::add);

    ScopedEnv env;
    env.set("PATH", bin.string());
    // An otherwise empty home keeps the real user's files out of the run.
    env.set("HOME", pattern);
    platform::PosixPlatform os = platform::PosixPlatform::with_host_paths();
    TextSink out;
    // No game folder is given: the address alone must be enough to start through Steam.
    const launcher::LaunchResult result = launcher::launch_game(os, std::nullopt, out);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, STEAM_MESSAGE);
    EXPECT_EQ(out.str(), "");
    // The launch may return before the script has run, so the test polls for its file, at most 200
    // times 10 ms, about 2 seconds. If it never appears, the comparison below fails instead of the
    // test hanging.
    for (int i = 0; i < 200 && !fs::exists(asked); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(asked);
    // A single line shows that the address arrived as one argument, with nothing before or after
    // it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "steam://rungameid/491560\n");
    fs::remove_all(pattern);
}

}  // namespace
}  // namespace velmora::testing
