// Game detection, the mods folder and the game start, on the in-memory
// platform: registry, drives and files are set up per test, and the probe
// log shows the order in which the sources are asked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/game/game_detector.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using launcher::detect_the_bus_directory;
using launcher::find_steam_path;
using launcher::find_the_bus_from_registry;
using launcher::get_game_mods_directory;
using launcher::get_installed_drives;
using launcher::get_steam_library_folders;
using launcher::launch_game;
using platform::RegistryHive;
using Strings = std::vector<std::string>;

const std::string UNINSTALL_HKLM = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 491560";
const std::string UNINSTALL_WOW = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 491560";
const std::string UNINSTALL_HKCU = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 491560";
// This is the message of a start that Steam accepted. The launch tests compare it as a whole
// string, so a change to one letter of the wording here or in the launcher fails them.
const std::string STEAM_MESSAGE = "Steam üzerinden The Bus (App ID: 491560) başlatılıyor...";
const std::string NOT_FOUND_MESSAGE = "The Bus oyun dizini veya Steam başlatıcısı bulunamadı.";

// GoogleTest builds a new fixture object for each TEST_F, so os starts with no registry values,
// drives or files and out starts empty. Tests that loop over a table and need the same clean start
// for every row build their own MemoryPlatform instead of using os.
class GameDetectorTest : public ::testing::Test {
protected:
    // Writes the per-user value, which the detection asks before the two machine-wide ones. A
    // second call replaces the first value, which the tests use to turn a hit into an empty text.
    void steam_in_registry(const std::string& folder) {
        os.set_registry(RegistryHive::current_user, "Software\\Valve\\Steam", "SteamPath", folder);
    }
    // Planting the file also makes its parent folders exist. That is why tests which call this
    // helper can expect the client's own steamapps folder in the list without adding it.
    void library_file(const std::string& steam, std::string contents) {
        os.add_file(steam + "\\steamapps\\libraryfolders.vdf", std::move(contents));
    }
    // Returns the logged probes that begin with the prefix, in the order they were made. The log
    // stays empty unless log_probes was switched on first, so an empty result proves something
    // only after that.
    Strings probes_matching(const std::string& prefix) const {
        Strings found;
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test that does not search the rest of the string.
        for (const auto& p : os.probe_log)
            if (p.rfind(prefix, 0) == 0) found.push_back(p);
        return found;
    }

    MemoryPlatform os;
    TextSink out;
};

// --- drives -----------------------------------------------------------------

TEST_F(GameDetectorTest, DrivesAreTheExistingRootsInLetterOrderTestedAfreshEachCall) {
    EXPECT_EQ(get_installed_drives(os), Strings{});
    os.add_folder("Z:\\");
    // Planted in lower case on purpose: the in-memory platform ignores letter case when it looks
    // up Windows paths, and the result carries the upper-case letter that was probed.
    os.add_folder("d:\\");
    os.add_folder("C:\\");
    // The first call above has already probed the alphabet once, so the counter is cleared to
    // count just the next two calls.
    os.existence_probes = 0;
    EXPECT_EQ(get_installed_drives(os), (Strings{"C:\\", "D:\\", "Z:\\"}));
    EXPECT_EQ(get_installed_drives(os).size(), 3u);
    // Two calls at 26 letters each give 52. A cached drive list would stop at 26 and would miss a
    // drive plugged in between two calls.
    EXPECT_EQ(os.existence_probes, 52u);
}

// --- uninstall entry --------------------------------------------------------

TEST_F(GameDetectorTest, UninstallEntryIsAskedAtItsThreeLocationsInOrder) {
    // No value is planted, so the search has to go through the whole chain. A hit would end it
    // early and shorten the log.
    os.log_probes = true;
    EXPECT_EQ(find_the_bus_from_registry(os), std::nullopt);
    EXPECT_EQ(os.probe_log, (Strings{"registry HKLM\\" + UNINSTALL_HKLM + "\\InstallLocation",
                                     "registry HKLM\\" + UNINSTALL_WOW + "\\InstallLocation",
                                     "registry HKCU\\" + UNINSTALL_HKCU + "\\InstallLocation"}));
}

// A value wins only if it is text, is not empty and names something that exists; otherwise the
// next location is asked. The winning path comes back normalised but in the letter case that was
// registered.
TEST_F(GameDetectorTest, UninstallEntryTakesTheFirstLocationThatNamesAnExistingPath) {
    struct Case {
        const char* name;
        std::optional<std::string> hklm, wow, hkcu;  // nullopt: value present but not text
        // These flags separate a value that is not there from one that is there but not text. With
        // the flag false the value is not planted at all; with the flag true and nullopt it is
        // planted as a non-text value.
        bool hklm_set, wow_set, hkcu_set;
        std::optional<std::string> expected;
    };
    // In the second row the HKLM text is empty and D:\Gone is not planted, so the per-user entry
    // is the answer. In the dot-dot row D:\Games\Other does not exist either, yet the path
    // resolves to D:\Games\The Bus, so the dots are removed from the text without asking for the
    // folder in between. The row with the embedded NUL must not be cut at the NUL, since the front
    // part alone would name an existing folder.
    const Case cases[] = {
        {"first wins", "D:\\Games\\The Bus", "E:\\Oyunlar\\Şehir Otobüsü\\The Bus", "F:\\TheBus.lnk", true, true,
         true, "D:\\Games\\The Bus"},
        {"empty, missing, then found", "", "D:\\Gone", "E:\\Oyunlar\\Şehir Otobüsü\\The Bus", true, true, true,
         "E:\\Oyunlar\\Şehir Otobüsü\\The Bus"},
        {"not text is absent", std::nullopt, std::nullopt, "D:\\Games\\The Bus", true, true, true,
         "D:\\Games\\The Bus"},
        {"trailing backslash goes", "D:\\Games\\The Bus\\", {}, {}, true, false, false, "D:\\Games\\The Bus"},
        {"forward and doubled slashes", "D:/Games//The Bus/", {}, {}, true, false, false, "D:\\Games\\The Bus"},
        {"dot-dot resolved", "D:\\Games\\Other\\..\\The Bus", {}, {}, true, false, false, "D:\\Games\\The Bus"},
        {"a file counts", {}, {}, "F:\\TheBus.lnk", false, false, true, "F:\\TheBus.lnk"},
        {"letter case kept", "d:\\GAMES\\the bus", {}, {}, true, false, false, "d:\\GAMES\\the bus"},
        {"variables are not expanded", "%ProgramFiles%\\The Bus", {}, {}, true, false, false, std::nullopt},
        {"embedded NUL is no path", std::string("D:\\Games\\The Bus") + '\0' + "x", {}, {}, true, false, false,
         std::nullopt},
        {"nothing anywhere", {}, {}, {}, false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own platform, because a registry value left over from an earlier row
        // could answer for a location that this row leaves unset.
        MemoryPlatform fresh;
        fresh.add_folder("D:\\Games\\The Bus");
        fresh.add_folder("E:\\Oyunlar\\Şehir Otobüsü\\The Bus");
        fresh.add_file("F:\\TheBus.lnk", "x");
        // The optional is passed on as it is, so a nullopt here plants a value of another type and
        // does not skip the planting.
        if (c.hklm_set) fresh.set_registry(RegistryHive::local_machine, UNINSTALL_HKLM, "InstallLocation", c.hklm);
        if (c.wow_set) fresh.set_registry(RegistryHive::local_machine, UNINSTALL_WOW, "InstallLocation", c.wow);
        if (c.hkcu_set) fresh.set_registry(RegistryHive::current_user, UNINSTALL_HKCU, "InstallLocation", c.hkcu);
        EXPECT_EQ(find_the_bus_from_registry(fresh), c.expected);
    }
}

// --- Steam client folder ----------------------------------------------------

TEST_F(GameDetectorTest, SteamFolderFromRegistryKeepsCaseAndTurnsSlashes) {
    os.add_folder("C:\\Program Files (x86)\\Steam");
    // This folder is not planted and its key is the last of the three to be asked, so it must not
    // be the answer in either half of the test.
    os.set_registry(RegistryHive::local_machine, "SOFTWARE\\Valve\\Steam", "InstallPath", "C:\\Wrong");
    os.set_registry(RegistryHive::local_machine, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath",
                    "C:\\Program Files (x86)\\Steam");
    // The registered text differs from the planted folder in letter case and slashes. The lookup
    // still matches, and the result keeps the lower case of the registry text and changes just the
    // slashes.
    steam_in_registry("c:/program files (x86)/steam");
    EXPECT_EQ(find_steam_path(os), "c:\\program files (x86)\\steam");

    // An empty value counts as no answer, so the search moves on to the WOW6432Node key, whose
    // path is returned in its own letter case.
    steam_in_registry("");
    EXPECT_EQ(find_steam_path(os), "C:\\Program Files (x86)\\Steam");
}

// D: holds the subfolder that is tried first on each drive, while C: holds the second and third
// choices. C: still wins twice, which would not happen if the subfolders were the outer loop. The
// removals then uncover the next candidate one at a time.
TEST_F(GameDetectorTest, SteamFolderOnDrivesHasTheDriveAsOuterLoop) {
    os.add_folder("D:\\Program Files (x86)\\Steam");
    os.add_folder("C:\\Steam");
    os.add_folder("C:\\Program Files\\Steam");
    EXPECT_EQ(find_steam_path(os), "C:\\Program Files\\Steam");
    os.remove("C:\\Program Files\\Steam");
    EXPECT_EQ(find_steam_path(os), "C:\\Steam");
    os.remove("C:\\Steam");
    EXPECT_EQ(find_steam_path(os), "D:\\Program Files (x86)\\Steam");
    os.remove("D:\\Program Files (x86)\\Steam");
    EXPECT_EQ(find_steam_path(os), std::nullopt);
}

// --- the order of every probe of a full detection ---------------------------

TEST_F(GameDetectorTest, FullDetectionAsksRegistryThenSteamThenDrivesWithDriveOuterLoop) {
    // Just two drive roots exist, so each scan asks for 26 letters but the subfolders are probed
    // on C: and E: alone.
    os.add_folder("C:\\");
    os.add_folder("E:\\");
    os.log_probes = true;
    EXPECT_EQ(detect_the_bus_directory(os, out), std::nullopt);
    EXPECT_EQ(out.str(), "");

    // The full log has 106 entries: 6 registry questions, three drive scans of 26 and 22 subfolder
    // probes (6 for the Steam folder, 6 for libraries, 10 for the fixed game folders).
    Strings expected = {
        "registry HKLM\\" + UNINSTALL_HKLM + "\\InstallLocation",
        "registry HKLM\\" + UNINSTALL_WOW + "\\InstallLocation",
        "registry HKCU\\" + UNINSTALL_HKCU + "\\InstallLocation",
        "registry HKCU\\Software\\Valve\\Steam\\SteamPath",
        "registry HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam\\InstallPath",
        "registry HKLM\\SOFTWARE\\Valve\\Steam\\InstallPath",
    };
    // Both lambdas append to expected through the reference capture, so the order of the calls
    // below is the order the log must have.
    auto drive_scan = [&] {
        for (char letter = 'A'; letter <= 'Z'; ++letter) expected.push_back(std::string("exists ") + letter + ":\\");
    };
    // The drive is the outer loop: all subfolders of C: come before the first one of E:.
    auto per_drive = [&](std::initializer_list<const char*> subpaths) {
        for (const char* drive : {"C:\\", "E:\\"})
            for (const char* sub : subpaths) expected.push_back(std::string("exists ") + drive + sub);
    };
    // The drives are scanned again before each of the three stages: the search for the Steam
    // client, the library candidates and the fixed game folders. No Steam folder is found here, so
    // no library file is looked for between the first two.
    drive_scan();
    per_drive({"Program Files (x86)\\Steam", "Program Files\\Steam", "Steam"});
    drive_scan();
    per_drive({"SteamLibrary\\steamapps", "Program Files (x86)\\Steam\\steamapps", "Steam\\steamapps"});
    drive_scan();
    per_drive({"SteamLibrary\\steamapps\\common\\The Bus", "Games\\The Bus", "Oyunlar\\The Bus",
               "Program Files (x86)\\Steam\\steamapps\\common\\The Bus", "The Bus"});
    EXPECT_EQ(os.probe_log, expected);
    // Looking for the game must have no effect outside the launcher: no address is opened and no
    // process is started.
    EXPECT_TRUE(os.opened_addresses.empty());
    EXPECT_TRUE(os.started_processes.empty());
}

TEST_F(GameDetectorTest, UninstallHitSkipsEveryLibrary) {
    os.add_folder("D:\\Oyun\\The Bus");
    os.add_folder("C:\\Steam\\steamapps\\common\\The Bus");
    // The hit is put in the last of the three uninstall locations, so even the weakest registry
    // entry has to win over a game folder inside a Steam library.
    os.set_registry(RegistryHive::current_user, UNINSTALL_HKCU, "InstallLocation", "D:\\Oyun\\The Bus\\");
    os.log_probes = true;
    EXPECT_EQ(detect_the_bus_directory(os, out), "D:\\Oyun\\The Bus");
    EXPECT_EQ(probes_matching("registry HKCU\\Software\\Valve"), Strings{});
    // The path is probed as registered, with the trailing backslash, and once more in its cleaned
    // form. There is no probe of a drive root or of C:\Steam, so the later sources were not
    // touched.
    EXPECT_EQ(probes_matching("exists "), (Strings{"exists D:\\Oyun\\The Bus\\", "exists D:\\Oyun\\The Bus"}));
}

TEST_F(GameDetectorTest, FirstLibraryInListOrderWins) {
    const std::string steam = "C:\\Program Files (x86)\\Steam";
    steam_in_registry(steam);
    // The doubled backslashes reach the file as two characters each, the way Steam escapes them,
    // and the reader turns each pair back into one. The first entry repeats the client's own
    // folder.
    library_file(steam,
                 "\"libraryfolders\"\n{\n"
                 "\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n"
                 "\t\t\"path\"\t\t\"E:\\\\Kütüphane\"\n"
                 "\t\t\"path\"\t\t\"F:\\\\SteamLibrary\"\n}\n");
    // The client's own library holds no game yet, so the search passes it by and takes E:, which
    // the file lists before F:.
    os.add_folder("E:\\Kütüphane\\steamapps\\common\\The Bus");
    os.add_folder("F:\\SteamLibrary\\steamapps\\common\\The Bus");
    os.add_folder("A:\\SteamLibrary\\steamapps\\common\\The Bus");  // a drive candidate, listed last
    EXPECT_EQ(detect_the_bus_directory(os, out), "E:\\Kütüphane\\steamapps\\common\\The Bus");
    // The client's own library stands first in the list, so planting the game there overrules E:
    // at once. With that one, E: and F: taken away again, the candidate on A: is what remains.
    os.add_folder(steam + "\\steamapps\\common\\The Bus");
    EXPECT_EQ(detect_the_bus_directory(os, out), steam + "\\steamapps\\common\\The Bus");
    os.remove(steam + "\\steamapps\\common\\The Bus");
    os.remove("E:\\Kütüphane\\steamapps\\common\\The Bus");
    os.remove("F:\\SteamLibrary\\steamapps\\common\\The Bus");
    EXPECT_EQ(detect_the_bus_directory(os, out), "A:\\SteamLibrary\\steamapps\\common\\The Bus");
    EXPECT_EQ(out.str(), "");
}

// On each drive Games is tried before Oyunlar, and the bare folder in the root comes last.
// D:\Oyunlar and then D:\The Bus still beat E:\Games, because a drive is finished before the next
// one begins.
TEST_F(GameDetectorTest, FixedFoldersOnDrivesAreTheLastSource) {
    os.add_folder("D:\\Oyunlar\\The Bus");
    os.add_folder("D:\\The Bus");
    os.add_folder("E:\\Games\\The Bus");
    EXPECT_EQ(detect_the_bus_directory(os, out), "D:\\Oyunlar\\The Bus");
    os.remove("D:\\Oyunlar\\The Bus");
    EXPECT_EQ(detect_the_bus_directory(os, out), "D:\\The Bus");
}

// --- library list -------------------------------------------------------------

// Steam's current layout: numbered blocks with path, label, contentid and a
// nested apps block, a top-level contentstatsid, doubled backslashes and a
// key in mixed case.
const char* CURRENT_LAYOUT =
    "\"libraryfolders\"\r\n"
    "{\r\n"
    "\t\"contentstatsid\"\t\t\"-4839201749201837465\"\r\n"
    "\t\"0\"\r\n"
    "\t{\r\n"
    "\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\r\n"
    "\t\t\"label\"\t\t\"\"\r\n"
    "\t\t\"contentid\"\t\t\"8837461928374615\"\r\n"
    "\t\t\"totalsize\"\t\t\"0\"\r\n"
    "\t\t\"apps\"\r\n"
    "\t\t{\r\n"
    "\t\t\t\"228980\"\t\t\"191467302\"\r\n"
    "\t\t}\r\n"
    "\t}\r\n"
    "\t\"1\"\r\n"
    "\t{\r\n"
    "\t\t\"Path\"\t\t\"D:\\\\SteamLibrary\"\r\n"
    "\t\t\"label\"\t\t\"Oyunlar\"\r\n"
    "\t\t\"contentid\"\t\t\"1029384756\"\r\n"
    "\t\t\"apps\"\r\n"
    "\t\t{\r\n"
    "\t\t\t\"491560\"\t\t\"23578131200\"\r\n"
    "\t\t}\r\n"
    "\t}\r\n"
    "\t\"2\"\r\n"
    "\t{\r\n"
    "\t\t\"PATH\"\t\t\"E:\\\\Oyunlar\\\\Şehir Kütüphanesi\"\r\n"
    "\t\t\"label\"\t\t\"\"\r\n"
    "\t}\r\n"
    "\t\"3\"\r\n"
    "\t{\r\n"
    "\t\t\"path\"\t\t\"G:\\\\Removed\"\r\n"
    "\t}\r\n"
    "}\r\n";

// Block 0 repeats the client's own folder and block 1 is also a drive candidate, yet each appears
// once, at its first place in the list. Path and PATH count as the same key as path. G:\Removed is
// dropped because it has no steamapps folder on the platform.
TEST_F(GameDetectorTest, CurrentLibraryLayoutListsOwnThenFileThenDriveFolders) {
    const std::string steam = "C:\\Program Files (x86)\\Steam";
    steam_in_registry(steam);
    library_file(steam, CURRENT_LAYOUT);
    os.add_folder("D:\\SteamLibrary\\steamapps");
    os.add_folder("E:\\Oyunlar\\Şehir Kütüphanesi\\steamapps");
    os.add_folder("E:\\Steam\\steamapps");
    EXPECT_EQ(get_steam_library_folders(os, out),
              (Strings{steam + "\\steamapps", "D:\\SteamLibrary\\steamapps",
                       "E:\\Oyunlar\\Şehir Kütüphanesi\\steamapps", "E:\\Steam\\steamapps"}));
    EXPECT_EQ(out.str(), "");
}

// In this layout the key of a library is its number, and the reader takes nothing but path keys,
// so the line "1" adds no entry. E:\SteamLibrary is listed all the same because it is one of the
// fixed candidates on each drive. D:\Steam is both the client's folder and a candidate, and
// appears once.
TEST_F(GameDetectorTest, OlderFlatLayoutHasNoPathKeysSoOnlyOwnAndDriveFoldersCount) {
    const std::string steam = "D:\\Steam";
    steam_in_registry(steam);
    library_file(steam,
                 "\"LibraryFolders\"\n{\n"
                 "\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                 "\t\"ContentStatsID\"\t\t\"-123456789\"\n"
                 "\t\"1\"\t\t\"E:\\\\SteamLibrary\"\n"
                 "}\n");
    os.add_folder("E:\\SteamLibrary\\steamapps");
    EXPECT_EQ(get_steam_library_folders(os, out),
              (Strings{"D:\\Steam\\steamapps", "E:\\SteamLibrary\\steamapps"}));
    EXPECT_EQ(out.str(), "");
}

TEST_F(GameDetectorTest, DuplicatesAreExactTextSoOtherLetterCaseIsListedAgain) {
    const std::string steam = "C:\\Steam";
    steam_in_registry(steam);
    library_file(steam,
                 "\"path\" \"C:\\\\Steam\"\n"         // same text as the own entry
                 "\"path\" \"d:\\\\steamlibrary\"\n"  // other case than the drive candidate
                 "\"path\" \"d:\\\\steamlibrary\"\n"  // same text again
                 "\"path\" \"E:/SteamLibrary/\"\n");  // same text as the drive candidate once normalised
    os.add_folder("D:\\SteamLibrary\\steamapps");
    os.add_folder("E:\\SteamLibrary\\steamapps");
    // Trace: the own entry comes first and the file's copy of it is dropped, d:\steamlibrary is
    // added once, and E:/SteamLibrary/ is added after cleaning. Of the drive candidates,
    // D:\SteamLibrary is added because its text differs from the lower-case entry, and the one on
    // E: is dropped as an exact repeat.
    EXPECT_EQ(get_steam_library_folders(os, out),
              (Strings{"C:\\Steam\\steamapps", "d:\\steamlibrary\\steamapps", "E:\\SteamLibrary\\steamapps",
                       "D:\\SteamLibrary\\steamapps"}));
}

TEST_F(GameDetectorTest, UnreadableLibraryFileGivesOneLineAndDriveFoldersStillCome) {
    const std::string steam = "C:\\Steam";
    steam_in_registry(steam);
    library_file(steam, "\"path\" \"D:\\\\Lib\"\n");
    // This library does exist, so its absence from the result shows that nothing was taken from
    // the refused file.
    os.add_folder("D:\\Lib\\steamapps");
    os.refuse_reads(steam + "\\steamapps\\libraryfolders.vdf");
    os.add_folder("D:\\SteamLibrary\\steamapps");
    EXPECT_EQ(get_steam_library_folders(os, out), (Strings{"C:\\Steam\\steamapps", "D:\\SteamLibrary\\steamapps"}));
    // The path in the message has single backslashes, exactly as the launcher writes it, and the
    // line feed belongs to the expected text.
    EXPECT_EQ(out.str(),
              "Steam vdf reading error: [Errno 13] Permission denied: 'C:\\Steam\\steamapps\\libraryfolders.vdf'\n");
}

TEST_F(GameDetectorTest, ALibraryFileThatIsNoFileOrTooLargeIsUnreadable) {
    const std::string steam = "C:\\Steam";
    const std::string vdf = steam + "\\steamapps\\libraryfolders.vdf";
    const std::string line = "\"path\" \"D:\\\\Lib\"\n";
    // The padding fills the file up to exactly the limit when it is joined to the line. It
    // consists of blanks, so it forms a last line that yields no library, and the next row needs
    // one more blank to cross the limit.
    const std::string padding(launcher::MAX_LIBRARY_FILE_BYTES - line.size(), ' ');
    const struct {
        const char* name;
        // The action runs inside the loop, not while the table is built, so each row can plant its
        // own kind of object at the same path after the previous one was removed.
        std::function<void()> plant;
        Strings libraries;
        std::string output;
    } cases[] = {
        {"exactly the limit is read", [&] { library_file(steam, line + padding); },
         {"C:\\Steam\\steamapps", "D:\\Lib\\steamapps", "D:\\SteamLibrary\\steamapps"}, ""},
        {"one byte more is not", [&] { library_file(steam, line + padding + " "); },
         {"C:\\Steam\\steamapps", "D:\\SteamLibrary\\steamapps"},
         "Steam vdf reading error: [Errno 27] File too large: '" + vdf + "'\n"},
        {"a pipe or device in its place", [&] { os.add_special(vdf); },
         {"C:\\Steam\\steamapps", "D:\\SteamLibrary\\steamapps"},
         "Steam vdf reading error: Not a regular file: '" + vdf + "'\n"},
    };
    steam_in_registry(steam);
    // Added by hand so that the client's own entry exists in every row, whatever the row puts in
    // place of the file.
    os.add_folder(steam + "\\steamapps");
    os.add_folder("D:\\Lib\\steamapps");
    os.add_folder("D:\\SteamLibrary\\steamapps");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the removal and the cleared text below, a row would see the file and the
        // messages of the row before it.
        os.remove(vdf);
        out.str("");
        c.plant();
        EXPECT_EQ(get_steam_library_folders(os, out), c.libraries);
        EXPECT_EQ(out.str(), c.output);
    }
}

// The Steam folder exists but has no steamapps folder, so even the client's own entry is left out
// and the list is empty.
TEST_F(GameDetectorTest, MissingLibraryFileIsNoError) {
    steam_in_registry("C:\\Steam");
    os.add_folder("C:\\Steam");
    EXPECT_EQ(get_steam_library_folders(os, out), Strings{});
    EXPECT_EQ(out.str(), "");
}

TEST_F(GameDetectorTest, BadLibraryLinesGiveTheRuleResultAndNoError) {
    struct Case {
        const char* name;
        std::string contents;
        Strings from_file;  // entries after the Steam client's own
    };
    // 1 << 20 is 1048576 characters. The path made from them does not exist, so it is dropped, and
    // the row checks that the normal line after it is still read.
    const std::string megabyte(1 << 20, 'x');
    // The key must open its line, so the one-line file, whose first field is libraryfolders, gives
    // nothing. Bytes that are not valid UTF-8 are dropped, which turns the damaged L..ib into Lib.
    // A lone CR ends a line, and a value without a closing quote runs to the trimmed end of its
    // line, where no-break and ideographic spaces count as white space.
    const Case cases[] = {
        {"binary garbage around a good line",
         std::string("\x00\xFF\xFE\x80\"\x01\xC3\x28\n", 9) + "\t\"path\"\t\"D:\\\\L\xFF\xC0ib\"\n\xDE\xAD\xBE\xEF\"",
         {"D:\\Lib\\steamapps"}},
        {"a line of one megabyte", "\"path\" \"" + megabyte + "\"\n\"path\" \"D:\\\\Lib\"", {"D:\\Lib\\steamapps"}},
        {"no line ends", "\"libraryfolders\" { \"0\" { \"path\" \"D:\\\\Lib\" } }", {}},
        {"quote-only lines", "\"\n\"\"\n\"\"\"\n\"path\"\n\"path\"\"\n", {}},
        {"unquoted key", "path \"D:\\\\Lib\"\n", {}},
        {"only three quotes: field to end of line", "\"path\" \"D:\\\\Lib\n", {"D:\\Lib\\steamapps"}},
        {"white space trimmed around the line", "  \xC2\xA0\"Path\" \"D:\\\\Lib   \xE3\x80\x80\r\n",
         {"D:\\Lib\\steamapps"}},
        {"CR line ends", "\"0\"\r\"path\" \"D:\\\\Lib\"\r\"path\" \"E:\\\\Lib\"\r", {"D:\\Lib\\steamapps", "E:\\Lib\\steamapps"}},
        {"dot-dot and blanks", "\"path\" \"E:\\\\Oyun Lib\\\\..\\\\Lib\"\n", {"E:\\Lib\\steamapps"}},
        {"missing steamapps not listed", "\"path\" \"F:\\\\Lib\"\n", {}},
        {"empty library path", "\"path\" \"\"\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPlatform fresh;
        // The fixture helpers write to os, so the registry value and the file are planted directly
        // on this row's platform.
        fresh.set_registry(RegistryHive::current_user, "Software\\Valve\\Steam", "SteamPath", "C:\\Steam");
        fresh.add_file("C:\\Steam\\steamapps\\libraryfolders.vdf", c.contents);
        fresh.add_folder("D:\\Lib\\steamapps");
        fresh.add_folder("E:\\Lib\\steamapps");
        fresh.add_folder("F:\\Lib");
        TextSink diagnostics;
        // The client's own folder leads in every row, because planting the library file creates
        // it. The Lib folders are not among the fixed drive candidates, so an entry for them can
        // only come from the file.
        Strings expected{"C:\\Steam\\steamapps"};
        expected.insert(expected.end(), c.from_file.begin(), c.from_file.end());
        EXPECT_EQ(get_steam_library_folders(fresh, diagnostics), expected);
        EXPECT_EQ(diagnostics.str(), "");
    }
}

// --- mods folder -----------------------------------------------------------------

const std::string FALLBACK = "C:\\Users\\Oyuncu\\Documents\\Velmora_Mods";

TEST_F(GameDetectorTest, ModsFolderIsCreatedUnderTheCleanedBase) {
    // The home folder exists, so the fallback could be created if it were chosen. That gives the
    // last check, that no fallback folder appeared, its meaning.
    os.add_folder("C:\\Users\\Oyuncu");
    os.add_folder("D:\\Games\\The Bus");
    const std::string mods = "D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods";
    EXPECT_EQ(get_game_mods_directory(os, "D:\\Games\\The Bus", out), mods);
    EXPECT_TRUE(os.has_folder(mods));
    // Pointing at the mods folder itself, or inside the tree, gives the same.
    EXPECT_EQ(get_game_mods_directory(os, mods, out), mods);
    // The given path is cut back to the game folder before the fixed tail is added, and the match
    // ignores letter case: D:/Games/The Bus/TheBus/content/ becomes D:\Games\The Bus and then gets
    // TheBus\Content\Paks\~mods in its usual spelling. Without the cut the tail would be nested a
    // second time.
    EXPECT_EQ(get_game_mods_directory(os, "D:/Games/The Bus/TheBus/content/", out), mods);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(os.has_folder(FALLBACK));
}

TEST_F(GameDetectorTest, MissingBaseGivesTheFallbackSilentlyAndCreatesNothingUnderIt) {
    os.add_folder("C:\\Users\\Oyuncu");
    // The drive root exists, so a folder could be made under it. The checks show that a base which
    // does not exist is not built up; the fallback is created instead.
    os.add_folder("D:\\");
    EXPECT_EQ(get_game_mods_directory(os, "D:\\Gone\\The Bus", out), FALLBACK);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(os.has_folder("D:\\Gone"));
    EXPECT_TRUE(os.has_folder(FALLBACK));
}

TEST_F(GameDetectorTest, EmptyOrNoBaseRunsTheDetection) {
    os.add_folder("C:\\Users\\Oyuncu");
    os.add_folder("E:\\Oyunlar\\The Bus");
    // An empty text and no value at all mean the same: detect the game. The second round finds the
    // mods folder already there from the first, which is no error.
    for (const std::optional<std::string>& base : {std::optional<std::string>(""), std::optional<std::string>()}) {
        EXPECT_EQ(get_game_mods_directory(os, base, out), "E:\\Oyunlar\\The Bus\\TheBus\\Content\\Paks\\~mods");
    }
    os.remove("E:\\Oyunlar\\The Bus");
    os.registry_probes = 0;
    EXPECT_EQ(get_game_mods_directory(os, std::nullopt, out), FALLBACK);
    // Six probes are the three uninstall locations and the three Steam values, so the detection
    // ran through all its registry sources, and did so once.
    EXPECT_EQ(os.registry_probes, 6u);
    EXPECT_EQ(out.str(), "");
}

TEST_F(GameDetectorTest, RefusedCreationWritesThePermissionLineThenFallsBack) {
    os.add_folder("C:\\Users\\Oyuncu");
    os.add_folder("D:\\Games\\The Bus");
    // The refusal sits on a folder above the target, yet the warning names the whole mods path,
    // since that is what the launcher tried to create.
    os.deny_folder_creation("D:\\Games\\The Bus\\TheBus");
    EXPECT_EQ(get_game_mods_directory(os, "D:\\Games\\The Bus", out), FALLBACK);
    EXPECT_EQ(out.str(),
              "Warning: Permission denied creating D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods, falling back to "
              "Documents.\n");
    EXPECT_TRUE(os.has_folder(FALLBACK));
}

TEST_F(GameDetectorTest, FileInTheWayWritesTheErrorLineThenFallsBack) {
    os.add_folder("C:\\Users\\Oyuncu");
    // Planting this file also creates the game folder above it, so the base is valid and the
    // failure comes from the file that stands where a folder is needed. This takes the general
    // error line, not the permission line.
    os.add_file("D:\\Games\\The Bus\\TheBus\\Content", "not a folder");
    EXPECT_EQ(get_game_mods_directory(os, "D:\\Games\\The Bus", out), FALLBACK);
    EXPECT_EQ(out.str(),
              "Warning: Error creating mods directory: [WinError 183] Cannot create a file when that file already "
              "exists: 'D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods'\n");
}

TEST_F(GameDetectorTest, FallbackThatCannotBeCreatedIsStillReturned) {
    os.add_folder("C:\\Users\\Oyuncu");
    os.deny_folder_creation("C:\\Users\\Oyuncu\\Documents");
    // The returned path is no promise that the folder exists: when the fallback cannot be created,
    // the caller still gets its name and no message is written.
    EXPECT_EQ(get_game_mods_directory(os, "D:\\Nowhere", out), FALLBACK);
    EXPECT_FALSE(os.has_folder(FALLBACK));
    EXPECT_EQ(out.str(), "");
    // The home path ends in a backslash here, and the joined result must not contain a doubled
    // one. The letters outside ASCII have to come through unchanged.
    os.home = "C:\\Users\\Şükrü Öztürk\\";
    EXPECT_EQ(get_game_mods_directory(os, "", out), "C:\\Users\\Şükrü Öztürk\\Documents\\Velmora_Mods");
}

// --- game start ----------------------------------------------------------------------

struct LaunchCase {
    const char* name;
    // Text is used as the game folder, while an empty string and nullopt both leave the folder to
    // the detection.
    std::optional<std::string> custom_dir;
    bool prefer_steam;
    bool steam_refuses;
    Strings existing_executables;
    // These files exist, but starting them is refused. They must be listed among the existing ones
    // too, because a candidate that does not exist is skipped without an error line.
    Strings failing_executables;
    bool success;
    std::string message;
    std::string diagnostics;
    Strings started;  // executables, in order
    // A refused address does not count as opened, so this is false in each row where Steam
    // refuses.
    bool steam_opened;
};

// These strings are built at run time, in the order they stand in the file. LAUNCH_CASES copies
// them, so they have to stay above it, or the table would read strings that are not constructed
// yet.
const std::string BASE = "D:\\Games\\The Bus";
const std::string EXE = BASE + "\\TheBus.exe";
const std::string WIN64 = BASE + "\\TheBus\\Binaries\\Win64\\TheBus-Win64-Shipping.exe";
const std::string REFUSAL = "[WinError 2] The system cannot find the file specified";
// The %1 is part of the text and is expected to reach the diagnostics unchanged, so it must not be
// treated as a placeholder.
const std::string SPAWN_FAILURE = "[WinError 193] %1 is not a valid Win32 application";

// With Steam preferred, a refusal becomes a diagnostics line and TheBus.exe is tried before the
// Win64 executable; if neither starts, the message is the general one. Without the preference the
// executables come first and a refusal by Steam goes into the result message, with the diagnostics
// left empty. In the row with the empty folder text the detection does find BASE, through the
// fixed Games folder, but there is no executable in it.
const LaunchCase LAUNCH_CASES[] = {
    {"steam accepted: nothing else tried", BASE, true, false, {EXE}, {}, true, STEAM_MESSAGE, "", {}, true},
    {"steam accepted without a folder", std::nullopt, true, false, {}, {}, true, STEAM_MESSAGE, "", {}, true},
    {"steam refused: TheBus.exe", BASE, true, true, {EXE, WIN64}, {}, true,
     "The Bus doğrudan başlatıldı: TheBus.exe",
     "Steam protocol launch failed, falling back to direct exe: " + REFUSAL + "\n", {EXE}, false},
    {"steam refused: Win64 executable when TheBus.exe is missing", BASE, true, true, {WIN64}, {}, true,
     "The Bus doğrudan başlatıldı: TheBus-Win64-Shipping.exe",
     "Steam protocol launch failed, falling back to direct exe: " + REFUSAL + "\n", {WIN64}, false},
    {"first candidate fails, second starts", BASE, true, true, {EXE, WIN64}, {EXE}, true,
     "The Bus doğrudan başlatıldı: TheBus-Win64-Shipping.exe",
     "Steam protocol launch failed, falling back to direct exe: " + REFUSAL + "\nDirect exe launch error: " +
         SPAWN_FAILURE + "\n",
     {WIN64}, false},
    {"both fail", BASE, true, true, {EXE, WIN64}, {EXE, WIN64}, false, NOT_FOUND_MESSAGE,
     "Steam protocol launch failed, falling back to direct exe: " + REFUSAL + "\nDirect exe launch error: " +
         SPAWN_FAILURE + "\nDirect exe launch error: " + SPAWN_FAILURE + "\n",
     {}, false},
    {"folder given at the mods folder", BASE + "\\TheBus\\Content\\Paks\\~mods", true, true, {EXE}, {}, true,
     "The Bus doğrudan başlatıldı: TheBus.exe",
     "Steam protocol launch failed, falling back to direct exe: " + REFUSAL + "\n", {EXE}, false},
    {"no executable at all", BASE, true, true, {}, {}, false, NOT_FOUND_MESSAGE,
     "Steam protocol launch failed, falling back to direct exe: " + REFUSAL + "\n", {}, false},
    {"empty folder text: the detected folder has no executable", std::string(), true, true, {}, {}, false, NOT_FOUND_MESSAGE,
     "Steam protocol launch failed, falling back to direct exe: " + REFUSAL + "\n", {}, false},
    {"steam not preferred: executable first", BASE, false, false, {EXE}, {}, true,
     "The Bus doğrudan başlatıldı: TheBus.exe", "", {EXE}, false},
    {"steam not preferred: steam after no executable", BASE, false, false, {}, {}, true, STEAM_MESSAGE, "", {},
     true},
    {"steam not preferred and refused", BASE, false, true, {}, {}, false, "Oyun başlatılamadı: " + REFUSAL, "", {},
     false},
};

TEST_F(GameDetectorTest, LaunchTable) {
    for (const LaunchCase& c : LAUNCH_CASES) {
        SCOPED_TRACE(c.name);
        MemoryPlatform fresh;
        // The game folder exists in every row, so a failure is due to the executables and Steam,
        // not to the folder.
        fresh.add_folder(BASE);
        for (const auto& exe : c.existing_executables) fresh.add_file(exe, "MZ");
        // Left unset, the platform accepts the address. The returned text is the reason that the
        // launcher repeats in its output.
        if (c.steam_refuses) fresh.shell_refuses = [](std::string_view) { return REFUSAL; };
        const Strings failing = c.failing_executables;
        // The return type is spelled out because the two branches return a string and nullopt,
        // from which the compiler could not deduce one common type.
        fresh.process_refuses = [failing](const platform::ProcessRequest& request) -> std::optional<std::string> {
            for (const auto& f : failing)
                if (f == request.application) return SPAWN_FAILURE;
            return std::nullopt;
        };
        TextSink diagnostics;
        const launcher::LaunchResult result = launch_game(fresh, c.custom_dir, diagnostics, c.prefer_steam);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(diagnostics.str(), c.diagnostics);
        Strings started;
        for (const auto& request : fresh.started_processes) {
            started.push_back(request.application);
            EXPECT_TRUE(request.arguments.empty());
            // The working folder must be the executable's own folder: for the Win64 candidate that
            // is the Win64 folder, not the game folder. Everything before the last backslash gives
            // it.
            EXPECT_EQ(request.working_folder, request.application.substr(0, request.application.rfind('\\')));
            // Detached, the game does not share the launcher's console, and in its own process
            // group it is not reached by a Ctrl+C meant for the launcher.
            EXPECT_EQ(request.creation_flags, platform::DETACHED_PROCESS | platform::CREATE_NEW_PROCESS_GROUP);
        }
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(fresh.opened_addresses,
                  c.steam_opened ? Strings{"steam://rungameid/491560"} : Strings{});
    }
}

TEST_F(GameDetectorTest, SteamAcceptedLooksForNoFolder) {
    // The last argument is left out, and Steam is then preferred. Both counters stay at zero
    // because the folder is looked up only once it is needed, after a refusal.
    EXPECT_TRUE(launch_game(os, std::nullopt, out).success);
    EXPECT_EQ(os.registry_probes, 0u);
    EXPECT_EQ(os.existence_probes, 0u);
}

TEST_F(GameDetectorTest, LaunchWithoutAFolderUsesTheDetectedOne) {
    os.shell_refuses = [](std::string_view) { return std::string("refused"); };
    // No registry value is planted, so the game can be found only through the SteamLibrary
    // candidate on drive E:. The empty folder text makes the launcher search for it.
    os.add_file("E:\\SteamLibrary\\steamapps\\common\\The Bus\\TheBus.exe", "MZ");
    const auto result = launch_game(os, "", out);
    EXPECT_TRUE(result.success);
    // An ASSERT ends the test at once. The lines below read element 0, which would be out of
    // bounds if no process had been started.
    ASSERT_EQ(os.started_processes.size(), 1u);
    EXPECT_EQ(os.started_processes[0].application, "E:\\SteamLibrary\\steamapps\\common\\The Bus\\TheBus.exe");
    EXPECT_EQ(os.started_processes[0].working_folder, "E:\\SteamLibrary\\steamapps\\common\\The Bus");
}

// --- host paths on a Linux desktop ------------------------------------------------

// Where paths are the host's own, the mods folder and its fallback are host
// paths, and the detection is the search of the player's own Steam.
TEST_F(GameDetectorTest, ModsFolderOnLinuxIsALinuxPath) {
    os.style = core::PathStyle::posix;
    os.home = "/home/deck";
    const std::string game = "/home/deck/.local/share/Steam/steamapps/common/The Bus";
    os.add_folder(game);
    // The cut back to the game folder works with forward slashes too: TheBus/Content is removed
    // and then added again together with Paks/~mods.
    EXPECT_EQ(get_game_mods_directory(os, game + "/TheBus/Content", out), game + "/TheBus/Content/Paks/~mods");
    EXPECT_TRUE(os.has_folder(game + "/TheBus/Content/Paks/~mods"));
    // With no folder given, the game is found in the Steam folder below the player's home.
    EXPECT_EQ(get_game_mods_directory(os, std::nullopt, out), game + "/TheBus/Content/Paks/~mods");  // detected
    EXPECT_EQ(get_game_mods_directory(os, "/run/media/deck/yok", out), "/home/deck/Documents/Velmora_Mods");
    EXPECT_EQ(out.str(), "");
}

// No Windows executable is ever started on a Linux desktop: when Steam's
// address is refused, the start fails with the usual message.
TEST_F(GameDetectorTest, LaunchOnLinuxNeverStartsAWindowsExecutable) {
    os.style = core::PathStyle::posix;
    os.home = "/home/deck";
    const std::string game = "/home/deck/.local/share/Steam/steamapps/common/The Bus";
    // Both executables exist, so the failures below come from the platform's path style and not
    // from a lack of files to start.
    os.add_file(game + "/TheBus.exe", "MZ");
    os.add_file(game + "/TheBus/Binaries/Win64/TheBus-Win64-Shipping.exe", "MZ");
    os.shell_refuses = [](std::string_view) { return REFUSAL; };
    for (const std::optional<std::string>& folder : {std::optional<std::string>(game), std::optional<std::string>()}) {
        const auto result = launch_game(os, folder, out);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, NOT_FOUND_MESSAGE);
        // Without the preference for Steam the executables would normally come first. Here they
        // are passed over as well, and the refused address leaves nothing else to try.
        EXPECT_FALSE(launch_game(os, folder, out, false).success);
    }
    // Checked once after four starts, with the folder given and detected, and with Steam preferred
    // and not.
    EXPECT_TRUE(os.started_processes.empty());
}

}  // namespace
}  // namespace velmora::testing
