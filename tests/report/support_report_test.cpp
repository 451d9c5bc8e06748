// The support report of a player with a mods folder of many files: every
// part is in the archive, the inventory names each file's owner, the
// hashing reports its progress, and neither the REST key, nor an address's
// query, nor any other file's content gets in. On the in-memory platform
// and on the host's file system (the real Windows platform under Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "launcher/user_folders.hpp"
#include "report_fixture.hpp"
#include "support/game_facts.hpp"
#include "support/mods_inventory.hpp"
#include "support/support_report.hpp"
#include "support/memory_platform.hpp"
#include "support/platform_temp_folder.hpp"

namespace velmora::testing {
namespace {

// Writes support reports for a made-up player and takes the archives apart again, once on the
// in-memory platform and once on the host's own. The fixture selects the platform from the
// parameter and leaves the tests a plain pointer and a root folder, so their bodies are the same
// for both. lay_out_player fills the root, write_support_report makes the archive, and read_zip
// turns it into a map the checks search. The last two tests stand apart, covering the build id of
// a Steam manifest and the choice of the downloads folder.
enum class Host { memory, native };

class SupportReportTest : public ::testing::TestWithParam<Host> {
protected:
    void SetUp() override {
        if (GetParam() == Host::memory) {
            memory_ = std::make_unique<MemoryPlatform>();
            os_ = memory_.get();
            // The in-memory platform gets a Windows-style root on whatever system the test runs,
            // so the expected paths are built with os_->path_style().
            root_ = "C:\\Users\\Oyuncu";
            memory_->add_folder(root_);
        } else {
            native_ = platform::make_native_platform();
            os_ = native_.get();
            temp_.emplace(*os_);
            root_ = temp_->path();
        }
    }
    std::unique_ptr<MemoryPlatform> memory_;
    std::unique_ptr<platform::Platform> native_;
    // Points into memory_ or native_, whichever SetUp filled, and owns nothing.
    platform::Platform* os_ = nullptr;
    // Built on *os_ and declared after native_, so it is destroyed before the platform it was
    // given.
    std::optional<PlatformTempFolder> temp_;
    std::string root_;
};

// Counts line ends, so a last line without one is not included.
std::size_t count_lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_P(SupportReportTest, HoldsEveryPartAndNoSecretOfAThousandFileModsFolder) {
    const support::ReportRequest request = lay_out_player(*os_, root_, 1000);
    std::vector<int> progress;
    const std::optional<std::string> path = support::write_support_report(
        *os_, request, [&](int percent) { progress.push_back(percent); });
    ASSERT_TRUE(path.has_value());
    // The time in the name is the player's local time: 07:31:05 UTC plus the request's 3 hours.
    EXPECT_EQ(*path, core::join_path(os_->path_style(), request.target_folder, "velmora-destek-20261217-103105.zip"));

    const std::string bytes = os_->read_file(*path, 64u << 20);
    const std::map<std::string, std::string> entries = read_zip(bytes);
    std::vector<std::string> names;
    for (const auto& [name, content] : entries) names.push_back(name);
    // The map hands the names out sorted, so the order inside the archive does not matter, but any
    // extra or absent entry fails.
    EXPECT_EQ(names, (std::vector<std::string>{"ayarlar/installed_mods.json", "ayarlar/launcher_config.json",
                                               "istek-hatalari.txt", "log/velmora.log", "log/velmora.log.1",
                                               "mods-envanteri.tsv", "sistem.txt"}));

    // Nothing secret, in the archive's bytes or in what they unpack to.
    std::string unpacked;
    for (const auto& [name, content] : entries) unpacked += content;
    // Both forms are searched: compression would hide a text in the raw bytes, while entry names
    // appear only there. The cast gives both pointers one type, which the braced list needs.
    for (const std::string* text : {&bytes, static_cast<const std::string*>(&unpacked)}) {
        EXPECT_EQ(text->find(REPORT_KEY), std::string::npos);
        EXPECT_EQ(text->find("token="), std::string::npos);
        EXPECT_EQ(text->find("select="), std::string::npos);
        EXPECT_EQ(text->find("imzali-adres"), std::string::npos);
        EXPECT_EQ(text->find(SECRET_CONTENT), std::string::npos) << "a mod file's content";
    }

    // The inventory: every file once, its size and digest, its owner.
    const std::string& inventory = entries.at("mods-envanteri.tsv");
    // One line for each of the 1000 files and one for the header.
    EXPECT_EQ(count_lines(inventory), 1001u);
    // Rebuilds file 0 by the fixture's formula: 0 % 7 adds nothing, so 100 x's follow the number.
    const std::string first = std::string(SECRET_CONTENT) + " 0" + std::string(100, 'x');
    EXPECT_NE(inventory.find("ortak/dosya 0.utoc\t" + std::to_string(first.size()) + "\t" + sha256_hex(first) +
                             "\tkestrava-zenta\n"),
              std::string::npos);
    // This is file 1 of the layout: 101 x's, in the odd files' folder, and not a multiple of 4, so
    // the inventory must mark it kayıtsız.
    const std::string third = std::string(SECRET_CONTENT) + " 1" + std::string(101, 'x');
    EXPECT_NE(inventory.find("Kestrava Haritası!/dosya 1_şğü.pak\t" + std::to_string(third.size()) + "\t" +
                             sha256_hex(third) + "\tkayıtsız\n"),
              std::string::npos);
    std::size_t owned = 0;
    for (std::size_t at = inventory.find("\tkestrava-zenta\n"); at != std::string::npos;
         at = inventory.find("\tkestrava-zenta\n", at + 1))
        ++owned;
    // The recorded files are 0, 4, 8 and so on to 996, which makes 250.
    EXPECT_EQ(owned, 250u);

    const std::string& facts = entries.at("sistem.txt");
    EXPECT_NE(facts.find("Oyun klasörü: " + *request.facts.game_dir + "\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("Steam derlemesi: 15834211\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("Oyun çalışıyor: bilinmiyor\n"), std::string::npos);
    EXPECT_NE(facts.find("Başlatıcı sürümü: v1.1.0\n"), std::string::npos);
    EXPECT_NE(facts.find("Ekran ölçeği: 150 %\n"), std::string::npos);
    EXPECT_NE(facts.find("İşletim sistemi: "), std::string::npos);
    // The whole text is compared: both addresses end before their ?, so the key, the token and the
    // #parca part are gone, while status and kind remain.
    EXPECT_EQ(entries.at("istek-hatalari.txt"),
              "zaman\tdurum\ttür\tadres\n"
              "2026-12-17T07:00:00.000Z\t401\tstatus\thttp://127.0.0.1:8765/rest/v1/mod_packages\n"
              "2026-12-17T07:00:00.000Z\t0\ttransport\thttps://cdn.example/a.pak\n");
    EXPECT_NE(entries.at("log/velmora.log.1").find("Store fetch error: key [hidden]"), std::string::npos);
    EXPECT_NE(entries.at("ayarlar/installed_mods.json").find("kestrava-zenta"), std::string::npos);

    // Progress rises to 100, each value once.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Sorted and without equal neighbours means strictly rising, so no percentage is reported
    // twice.
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());

    // A second report in the same second takes the next free name.
    EXPECT_EQ(support::write_support_report(*os_, request),
              core::join_path(os_->path_style(), request.target_folder, "velmora-destek-20261217-103105-2.zip"));
}

TEST_P(SupportReportTest, AnEmptyPlayerStillGetsAReportAndACancelledOneLeavesNone) {
    support::ReportRequest request;
    // Nothing creates the folder yok, so the settings file, the install record beside it and the
    // logs are all missing.
    request.settings_file = core::join_path(os_->path_style(), root_, {"yok", "launcher_config.json"});
    request.log_folder = core::join_path(os_->path_style(), root_, {"yok", "logs"});
    request.target_folder = core::join_path(os_->path_style(), root_, "rapor");
    request.facts.launcher_version = "v1.1.0";
    const std::optional<std::string> path = support::write_support_report(*os_, request);
    ASSERT_TRUE(path);
    const auto entries = read_zip(os_->read_file(*path, 1u << 20));
    // A full report has seven entries; the two settings files and the two logs have no source
    // here, which leaves three.
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_NE(entries.at("sistem.txt").find("Oyun klasörü: Tespit Edilemedi\n"), std::string::npos);
    EXPECT_NE(entries.at("sistem.txt").find("Steam derlemesi: bilinmiyor\n"), std::string::npos);

    const support::ReportRequest full = lay_out_player(*os_, root_, 20);
    // Set before the call, so the report is cancelled from the start.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(support::write_support_report(*os_, full, {}, &cancel), std::nullopt);
    // The layout does not make this folder, so finding it would mean the cancelled report had
    // already begun to write.
    EXPECT_FALSE(os_->is_directory(full.target_folder));
}

INSTANTIATE_TEST_SUITE_P(Hosts, SupportReportTest, ::testing::Values(Host::memory, Host::native),
                         [](const ::testing::TestParamInfo<Host>& host) {
                             // The returned text becomes the end of each test's name, where gtest
                             // accepts only letters, digits and underscores and needs every name
                             // to be unique.
                             return host.param == Host::memory ? "Memory" : "Native";
                         });

TEST(SteamBuildTest, TheManifestsBuildIdOrNothing) {
    // The key matches in any letter case but only directly under AppState, and the value must be
    // digits: 12a, an empty value and a number of 21 digits all give nothing.
    const struct {
        const char* text;
        std::optional<std::string> build;
    } cases[] = {
        {"\"AppState\" { \"buildid\" \"15834211\" }", "15834211"},
        {"\"AppState\" { \"BuildID\" \"7\" \"installdir\" \"The Bus\" }", "7"},
        {"\"AppState\" { \"UserConfig\" { \"buildid\" \"9\" } }", std::nullopt},  // not the app's own
        {"\"AppState\" { \"buildid\" \"12a\" }", std::nullopt},
        {"\"AppState\" { \"buildid\" \"\" }", std::nullopt},
        {"\"AppState\" { \"buildid\" \"123456789012345678901\" }", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(support::build_id_from_manifest(c.text), c.build) << c.text;
}

TEST(DownloadsFolderTest, KnownFolderXdgFolderOrTheSettingsFolder) {
    MemoryPlatform os;
    os.style = core::PathStyle::posix;
    os.home = "/home/deck";
    // The folder exists from the start, so the first answer below can only come from the missing
    // user-dirs.dirs.
    os.add_folder("/home/deck/İndirilenler Ş!");
    // No user-dirs.dirs: the settings folder.
    EXPECT_EQ(launcher::downloads_folder(os), "/home/deck/.config/Velmora");
    os.add_file("/home/deck/.config/user-dirs.dirs",
                "# yorum\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOWNLOAD_DIR=\"$HOME/İndirilenler Ş!\"\n");
    // $HOME has to be replaced by the platform's home, /home/deck, and the comment and the desktop
    // entry before the wanted line must be passed over.
    EXPECT_EQ(launcher::downloads_folder(os), "/home/deck/İndirilenler Ş!");
    // A folder the file names that does not exist: the settings folder.
    os.remove("/home/deck/İndirilenler Ş!");
    EXPECT_EQ(launcher::downloads_folder(os), "/home/deck/.config/Velmora");
}

}  // namespace
}  // namespace velmora::testing
