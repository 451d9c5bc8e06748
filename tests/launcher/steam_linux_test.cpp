// Finding the game in the player's own Steam on Linux, on the real file
// system: each case builds a home folder of its own in a temporary folder
// (Steam's real layouts, links, a card library with spaces and Turkish
// letters, manifests, hostile files) and runs the detection the launcher
// runs on a Linux desktop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher/game/game_detector.hpp"
#include "launcher/game/steam_linux.hpp"
#include "platform/posix/posix_platform.hpp"
#include "support/memory_platform.hpp"
#include "support/scoped_env.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using platform::PosixPlatform;

// A home folder under a temporary folder, and helpers that lay out Steam.
class SteamHome {
public:
    // Creating home/deck also creates the base folder above it, which EachLayoutFindsTheGame
    // relies on when it makes that folder the current one.
    explicit SteamHome(fs::path base) : base_(std::move(base)), home_(base_ / "home" / "deck") {
        fs::create_directories(home_);
    }
    const fs::path& base() const { return base_; }
    const fs::path& home() const { return home_; }

    // A Steam root: the folder with steamapps in it.
    fs::path root(const fs::path& folder) const {
        // Succeeds on folders that already exist, and hands the folder back so that calls nest, as
        // in game(root(...)).
        fs::create_directories(folder / "steamapps");
        return folder;
    }
    // The game in a library (the folder that holds steamapps).
    fs::path game(const fs::path& library, const std::string& name = "The Bus") const {
        // The returned path is spelled from the library path as given, with no link resolved.
        // Detection results are compared with it as strings, so that spelling matters.
        fs::create_directories(library / "steamapps" / "common" / name);
        return library / "steamapps" / "common" / name;
    }
    // Writes one numbered entry for each path, so two paths become keys "0" and "1". Paths go in
    // unescaped: one that holds a quote or a backslash would change the syntax of the file.
    void library_file(const fs::path& root, const std::vector<std::string>& paths) const {
        // A stream creates no folders and reports a failed open only in its state, which isn't
        // checked here. Call root() on the folder first, or no library file appears.
        std::ofstream vdf(root / "steamapps" / "libraryfolders.vdf", std::ios::binary);
        vdf << "\"libraryfolders\"\n{\n";
        for (std::size_t i = 0; i < paths.size(); ++i)
            vdf << "\t\"" << i << "\"\n\t{\n\t\t\"path\"\t\t\"" << paths[i] << "\"\n\t\t\"label\"\t\t\"\"\n\t}\n";
        vdf << "}\n";
    }
    // The nested UserConfig block holds a second installdir, "wrong", so a reader that takes the
    // key at any depth, or the last one found, fails the cases that use this manifest.
    void manifest(const fs::path& library, const std::string& installdir) const {
        fs::create_directories(library / "steamapps");
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // manifest is complete before detection reads it.
        std::ofstream(library / "steamapps" / "appmanifest_491560.acf", std::ios::binary)
            << "\"AppState\"\n{\n\t\"appid\"\t\t\"491560\"\n\t\"name\"\t\t\"The Bus\"\n\t\"installdir\"\t\t\""
            << installdir << "\"\n\t\"UserConfig\"\n\t{\n\t\t\"installdir\"\t\t\"wrong\"\n\t}\n}\n";
    }

private:
    // Must stay declared before home_: members are initialised in this order, and home_ is built
    // from base_ after the argument has been moved into it.
    fs::path base_;
    fs::path home_;
};

class SteamLinuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string, and the same
        // string then holds the name of the folder it made.
        std::string pattern = (fs::temp_directory_path() / "velmora-steam-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
    }
    // Links are removed as links, without following them to their targets.
    void TearDown() override { fs::remove_all(base); }

    fs::path base;
};

// One row of the table. lay_out runs with HOME already set and the case's own folder current; it
// gets the environment too, so that a case can change a variable before detection starts.
struct DetectionCase {
    const char* name;
    // Lays the case out; returns the folder the detection must find, or
    // nothing.
    std::function<std::optional<fs::path>(const SteamHome&, ScopedEnv&)> lay_out;
    // Looked up as a part of the output, so the rows give only the fixed beginning of a message
    // and not the system's error text after it.
    const char* diagnostic = "";  // a text the diagnostics must hold; "" for none at all
};

const DetectionCase DETECTION_CASES[] = {
    {"native Steam in ~/.local/share/Steam",
     [](const SteamHome& h, ScopedEnv&) { return std::optional(h.game(h.root(h.home() / ".local/share/Steam"))); }},
    {"~/.steam/steam links to Steam kept elsewhere; its library file names the real folder",
     [](const SteamHome& h, ScopedEnv&) {
         // The game can be reached by two spellings, through the link and through the real folder.
         // The expected one is the real folder, as the library file writes it.
         const fs::path real = h.root(h.home() / "Oyunlar" / "Steam Kökü");
         fs::create_directories(h.home() / ".steam");
         fs::create_directory_symlink(real, h.home() / ".steam" / "steam");
         h.library_file(real, {real.string()});
         return std::optional(h.game(real));
     }},
    {"~/.steam/root links to Steam and no library file: found through the link",
     [](const SteamHome& h, ScopedEnv&) {
         const fs::path real = h.root(h.base() / "opt" / "steam");
         fs::create_directories(h.home() / ".steam");
         fs::create_directory_symlink(real, h.home() / ".steam" / "root");
         // The returned path is dropped on purpose: it names the real folder, while with no
         // library file the expected path runs through ~/.steam/root.
         h.game(real);
         return std::optional(h.home() / ".steam" / "root" / "steamapps" / "common" / "The Bus");
     }},
    {"Flatpak client, .local/share layout",
     [](const SteamHome& h, ScopedEnv&) {
         const fs::path root = h.root(h.home() / ".var/app/com.valvesoftware.Steam/.local/share/Steam");
         // Inside its sandbox the client names its own library by a path
         // that does not exist outside it.
         h.library_file(root, {(h.home() / ".local/share/Steam").string()});
         // The library file doesn't list this root, so the game is found only if the root itself
         // is searched as well as the libraries it names.
         return std::optional(h.game(root));
     }},
    {"Flatpak client, data layout",
     [](const SteamHome& h, ScopedEnv&) {
         return std::optional(h.game(h.root(h.home() / ".var/app/com.valvesoftware.Steam/data/Steam")));
     }},
    {"Snap client",
     [](const SteamHome& h, ScopedEnv&) {
         return std::optional(h.game(h.root(h.home() / "snap/steam/common/.local/share/Steam")));
     }},
    {"a card library named in the library file, with spaces and Turkish letters",
     [](const SteamHome& h, ScopedEnv&) {
         const fs::path root = h.root(h.home() / ".local/share/Steam");
         const fs::path card = h.root(h.base() / "run/media/deck/Oyun Kartı Ş! 1TB");
         // The card is written with a trailing slash but expected without a doubled one, so the
         // slash has to be dropped. The root holds no game, which leaves this entry as the only
         // way to it.
         h.library_file(root, {root.string(), card.string() + "/"});
         return std::optional(h.game(card));
     }},
    {"$XDG_DATA_HOME moves the native client",
     [](const SteamHome& h, ScopedEnv& env) {
         env.set("XDG_DATA_HOME", (h.base() / "veri").string());
         h.game(h.root(h.home() / ".local/share/Steam"));  // not where the data home is
         return std::optional(h.game(h.root(h.base() / "veri" / "Steam")));
     }},
    {"the manifest's installdir is preferred to common/The Bus",
     [](const SteamHome& h, ScopedEnv&) {
         const fs::path root = h.root(h.home() / ".local/share/Steam");
         // Both game folders exist, so finding the second one shows a preference and not just the
         // absence of common/The Bus.
         h.game(root);
         h.manifest(root, "The Bus Şehir");
         return std::optional(h.game(root, "The Bus Şehir"));
     }},
    {"an installdir that leaves common/ is ignored",
     [](const SteamHome& h, ScopedEnv&) {
         const fs::path root = h.root(h.home() / ".local/share/Steam");
         // The folder that ../elsewhere leads to from common/ really exists, so the value must be
         // refused for its form and not because nothing is there.
         fs::create_directories(root / "steamapps" / "elsewhere");
         h.manifest(root, "../elsewhere");
         return std::optional(h.game(root));
     }},
    {"a library path that is not absolute is ignored",
     [](const SteamHome& h, ScopedEnv&) {
         const fs::path root = h.root(h.home() / ".local/share/Steam");
         h.game(h.base() / "SteamLibrary");  // where the relative path would lead from the working folder
         h.library_file(root, {"SteamLibrary", "./SteamLibrary"});
         // The Steam root has no game of its own, so with both entries ignored nothing is left to
         // find.
         return std::optional<fs::path>();
     }},
    {"native Steam comes before the Flatpak client",
     [](const SteamHome& h, ScopedEnv&) {
         h.game(h.root(h.home() / ".var/app/com.valvesoftware.Steam/data/Steam"));
         return std::optional(h.game(h.root(h.home() / ".local/share/Steam")));
     }},
    {"no Steam at all", [](const SteamHome&, ScopedEnv&) { return std::optional<fs::path>(); }},
    {"a FIFO in the library file's place is refused at once",
     [](const SteamHome& h, ScopedEnv&) {
         const fs::path root = h.root(h.home() / ".local/share/Steam");
         // Opening a FIFO for reading normally blocks until a writer appears. None does here, so a
         // plain open would hang the test. The game in the root must still be found after the
         // refusal.
         EXPECT_EQ(::mkfifo((root / "steamapps" / "libraryfolders.vdf").c_str(), 0600), 0);
         return std::optional(h.game(root));
     },
     "Steam vdf reading error: "},
    {"a manifest that is a link is not read",
     [](const SteamHome& h, ScopedEnv&) {
         const fs::path root = h.root(h.home() / ".local/share/Steam");
         h.manifest(h.base() / "planted", "The Bus Kopya");
         // The linked manifest is valid and the folder it names exists, so following the link
         // would give "The Bus Kopya" in place of the expected "The Bus".
         h.game(root, "The Bus Kopya");
         fs::create_symlink(h.base() / "planted" / "steamapps" / "appmanifest_491560.acf",
                            root / "steamapps" / "appmanifest_491560.acf");
         return std::optional(h.game(root));
     },
     "Steam manifest reading error: "},
};

TEST_F(SteamLinuxTest, EachLayoutFindsTheGame) {
    const fs::path working = fs::current_path();
    for (const DetectionCase& c : DETECTION_CASES) {
        SCOPED_TRACE(c.name);
        // The index comes from the element's address, so c must stay a reference into the table; a
        // copy would make the subtraction meaningless.
        const fs::path case_base = base / std::to_string(&c - DETECTION_CASES);
        SteamHome h(case_base);
        ScopedEnv env;
        env.set("HOME", h.home().string());
        // Set before lay_out so that the $XDG_DATA_HOME case can override it. A value from the
        // machine running the tests would otherwise steer the search.
        env.set("XDG_DATA_HOME", std::nullopt);
        fs::current_path(case_base);
        const std::optional<fs::path> expected = c.lay_out(h, env);

        PosixPlatform os = PosixPlatform::with_host_paths();
        TextSink out;
        const std::optional<std::string> found = launcher::detect_the_bus_directory(os, out);
        // Restored before the checks and before TearDown deletes the folder that was current.
        fs::current_path(working);
        EXPECT_EQ(found, expected ? std::optional(expected->string()) : std::nullopt);
        // An empty text would be found in any output, so the silent cases need a comparison of
        // their own.
        if (*c.diagnostic == '\0')
            EXPECT_EQ(out.str(), "");
        else
            EXPECT_NE(out.str().find(c.diagnostic), std::string::npos) << out.str();
    }
}

// The same search on the in-memory machine, where every probe is counted:
// with no Steam installed it asks six folders and nothing else.
TEST(SteamLinuxProbeTest, WithoutSteamOnlyTheRootsAreAsked) {
    MemoryPlatform os;
    os.style = core::PathStyle::posix;
    os.home = "/home/deck";
    os.log_probes = true;
    TextSink out;
    EXPECT_EQ(launcher::detect_the_bus_directory(os, out), std::nullopt);
    // The whole list is compared, so the order counts too: the native client's folders come first,
    // then Flatpak, then Snap. A new or reordered root has to be changed here as well.
    EXPECT_EQ(os.probe_log, (std::vector<std::string>{
                                 "is_directory /home/deck/.steam/steam/steamapps",
                                 "is_directory /home/deck/.steam/root/steamapps",
                                 "is_directory /home/deck/.local/share/Steam/steamapps",
                                 "is_directory /home/deck/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps",
                                 "is_directory /home/deck/.var/app/com.valvesoftware.Steam/data/Steam/steamapps",
                                 "is_directory /home/deck/snap/steam/common/.local/share/Steam/steamapps",
                             }));
    EXPECT_EQ(os.registry_probes, 0u);
}

TEST(SteamLinuxReadersTest, LibraryFileAndManifestValues) {
    // Entry 0 loses its doubled and trailing slashes, which makes entry 4 a duplicate of it. Entry
    // 1 shows that the key's case is ignored and \" is unescaped. Entry 2 is relative and entry 3
    // is not UTF-8, so five entries leave two folders.
    const launcher::VdfLibraries libraries = launcher::library_folders_from_vdf(
        "\"libraryfolders\" { \"0\" { \"path\" \"/home/deck//.local/share/Steam/\" }"
        " \"1\" { \"PATH\" \"/run/media/deck/Kart \\\"1\\\"\" }"
        " \"2\" { \"path\" \"relative/lib\" } \"3\" { \"path\" \"/\xFF/bad\" }"
        " \"4\" { \"path\" \"/home/deck/.local/share/Steam\" } }");
    EXPECT_EQ(libraries.folders,
              (std::vector<std::string>{"/home/deck/.local/share/Steam", "/run/media/deck/Kart \"1\""}));
    // Entries that are skipped do not count as a fault of the file.
    EXPECT_EQ(libraries.fault, std::nullopt);

    // The key counts only directly inside AppState, in any letter case. Its value must be a single
    // folder name: a separator, "..", an empty text or broken UTF-8 gives nothing.
    const struct {
        const char* text;
        std::optional<std::string> expected;
    } manifests[] = {
        {"\"AppState\" { \"installdir\" \"The Bus\" }", "The Bus"},
        {"\"AppState\" { \"InstallDir\" \"Otobüs Şehri\" }", "Otobüs Şehri"},
        {"\"AppState\" { \"UserConfig\" { \"installdir\" \"deeper\" } }", std::nullopt},
        {"\"installdir\" \"top level\"", std::nullopt},
        {"\"AppState\" { \"installdir\" \"a/b\" }", std::nullopt},
        {"\"AppState\" { \"installdir\" \"..\" }", std::nullopt},
        {"\"AppState\" { \"installdir\" \"\" }", std::nullopt},
        {"\"AppState\" { \"installdir\" \"\xC3\" }", std::nullopt},
        {"\"AppState\" { \"installdir\" \"The Bus\"", "The Bus"},  // cut short after the value
    };
    for (const auto& m : manifests) EXPECT_EQ(launcher::install_dir_from_manifest(m.text), m.expected) << m.text;
}

}  // namespace
}  // namespace velmora::testing
