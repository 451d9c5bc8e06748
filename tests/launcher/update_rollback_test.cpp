// The launcher's side of a self-undoing update on the in-memory platform:
// the health report, the failure markers, the file of versions that failed
// and the offer that follows from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/update/update_markers.hpp"
#include "launcher/update/update_rollback.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using launcher::UpdateOffer;
using Versions = std::vector<std::string>;

// Carries a counter, so the longer form of a marker name is the one tested for acceptance.
const std::string MARKER = "Velmora_Launcher_updater_1765800000_2.ok";

// The state just after a replacement: the new executable in place, the previous one beside it as
// .old, and an empty temporary folder.
class HealthReport : public ::testing::Test {
protected:
    HealthReport() {
        os.add_folder(os.temp);
        os.add_file(os.executable, "MZ new");
        os.add_file(backup, "MZ old");
    }
    MemoryPlatform os;
    // Built from os.executable, so os has to be declared before it.
    const std::string backup = os.executable + ".old";
};

// The environment variable carries only a file name; the launcher puts the folder in front. The
// marker says that the new version has started, and after that the backup has no further use.
TEST_F(HealthReport, CreatesTheNamedMarkerAndThenRemovesTheBackup) {
    os.set_env("VELMORA_UPDATE_MARKER", MARKER);
    EXPECT_TRUE(launcher::report_update_health(os));
    EXPECT_TRUE(os.file(os.temp + "\\" + MARKER));
    EXPECT_FALSE(os.file(backup));
    EXPECT_EQ(os.file(os.executable), "MZ new");
}

// Without the variable nobody waits for a marker. The result is false, and a backup that happens
// to be there is kept.
TEST_F(HealthReport, AStartNotFromTheScriptTouchesNothing) {
    EXPECT_FALSE(launcher::report_update_health(os));
    EXPECT_EQ(os.file(backup), "MZ old");
}

// The variable comes from outside the launcher: only a name of the
// updater's grammar is taken, always in the updater's folder.
TEST_F(HealthReport, ANameOutsideTheGrammarIsRefused) {
    // One of the names below is the full path of this file. It must come through with its content
    // unchanged.
    os.add_file("C:\\Users\\Oyuncu\\belge.ok", "kendi dosyam");
    // Covers paths, a wrong extension, missing digits, another application's name, the empty
    // string and a closing blank. The .failed name fits the grammar of leftovers, but is not a
    // health marker.
    for (const std::string name :
         {"..\\..\\belge.ok", "C:\\Users\\Oyuncu\\belge.ok", "Velmora_Launcher_updater_1.bat", "belge.ok",
          "Velmora_Launcher_updater_1.ok\\x", "Velmora_Launcher_updater_.ok", "Velmora_Launcher_updater_1.failed",
          "Baska_updater_1.ok", "", "Velmora_Launcher_updater_1.ok "}) {
        os.set_env("VELMORA_UPDATE_MARKER", name);
        EXPECT_FALSE(launcher::report_update_health(os)) << name;
    }
    EXPECT_EQ(os.file(backup), "MZ old");
    EXPECT_EQ(os.file("C:\\Users\\Oyuncu\\belge.ok"), "kendi dosyam");
    // The folder starts out empty, so any entry found here was created by one of the refused
    // names.
    for (const auto& entry : os.list_folder(os.temp)) ADD_FAILURE() << "created " << entry.name;
}

// Two ways in which the marker is not freshly written, with opposite results: a name already taken
// counts as reported, a failed write does not.
TEST_F(HealthReport, APlantedLinkIsNotFollowedAndAMarkerThatCannotBeWrittenKeepsTheBackup) {
    os.add_file("C:\\Hedef\\kurban.txt", "dokunulmaz");
    os.add_link(os.temp + "\\" + MARKER, "C:\\Hedef\\kurban.txt");
    os.set_env("VELMORA_UPDATE_MARKER", MARKER);
    EXPECT_TRUE(launcher::report_update_health(os));  // the name is taken: the script sees it
    EXPECT_EQ(os.file("C:\\Hedef\\kurban.txt"), "dokunulmaz");

    // Set up again, so that the second half does not depend on what the first report did to the
    // backup.
    os.add_file(backup, "MZ old");
    os.set_env("VELMORA_UPDATE_MARKER", "Velmora_Launcher_updater_1765800001.ok");
    // Comes after the files are in place, so that only the launcher's own write fails. The backup
    // must then stay: removing it without a marker would leave no earlier version to return to.
    os.fail_writes(true);
    EXPECT_FALSE(launcher::report_update_health(os));
    EXPECT_EQ(os.file(backup), "MZ old");
}

// The marker is text written by a script, so just one short, well-formed version is taken from it.
// Anything else gives no version, not an error.
TEST(FailureMarker, ReadsTheVersionOnItsFirstLine) {
    // The first line is trimmed at both ends and must then be a version as a whole: "v9 & del" is
    // rejected, not cut to "v9". The 65-character version is too long. The 302-byte case would
    // trim to "v1" but is refused for its size. The last case gives its length so that the zero
    // byte stays in the string.
    const struct {
        std::string bytes;
        std::optional<std::string> version;
    } cases[] = {
        {"v9.9.9\r\n", "v9.9.9"},
        {"v9.9.9 \r\n", "v9.9.9"},  // cmd's echo may leave a blank
        {"  2.0.0-beta+7\nrest", "2.0.0-beta+7"},
        {"", std::nullopt},
        {"\r\n", std::nullopt},
        {"ECHO is off.\r\n", std::nullopt},
        {"v9 & del\r\n", std::nullopt},
        {"v" + std::string(64, '1') + "\r\n", std::nullopt},
        {"v1" + std::string(300, ' '), std::nullopt},  // over the size limit
        {std::string("v1\0x", 4), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(launcher::read_failure_marker(c.bytes), c.version) << c.bytes;
}

// Provides the temporary folder for the markers and the profile folder for the store. The store
// file itself does not exist at the start.
class FailureMarkers : public ::testing::Test {
protected:
    FailureMarkers() {
        os.add_folder(os.temp);
        os.add_folder("C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora");
    }
    std::string temp(const std::string& name) const { return os.temp + "\\" + name; }
    MemoryPlatform os;
    TextSink out;
    const std::string store = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\update_failures.json";
};

// Reading a marker also uses it up, so that each failure is told once. Only real files with the
// right name are touched.
TEST_F(FailureMarkers, AreTakenOldestFirstAndRemovedWhateverTheyHold) {
    // The order comes from the numbers in the names, not from the text or the order of creation:
    // seconds first, then the counter. Sorted as text, _10 would come before _9 and v2.0.0 before
    // v1.5.0.
    os.add_file(temp("Velmora_Launcher_updater_1765800009.failed"), "v3.0.0\r\n");
    os.add_file(temp("Velmora_Launcher_updater_1765800001_10.failed"), "v2.0.0\r\n");
    os.add_file(temp("Velmora_Launcher_updater_1765800001_9.failed"), "v1.5.0\r\n");
    // Has the lowest time, so it would come first if it held a version. It adds nothing to the
    // result but is removed, as it would otherwise be read again at each start.
    os.add_file(temp("Velmora_Launcher_updater_999.failed"), "not a version!\r\n");
    os.add_file(temp("Velmora_Launcher_updater_1765800001.ok"), "ok");  // not a failure
    os.add_file(temp("baska.failed"), "v7.0.0");
    os.add_file("C:\\Hedef\\v.txt", "v8.0.0");
    // A link with a fitting name is neither read nor removed: v8.0.0 is missing from the result,
    // and the link is still there afterwards.
    os.add_link(temp("Velmora_Launcher_updater_1765800010.failed"), "C:\\Hedef\\v.txt");

    EXPECT_EQ(launcher::take_failure_markers(os), (Versions{"v1.5.0", "v2.0.0", "v3.0.0"}));
    for (const char* gone : {"Velmora_Launcher_updater_1765800009.failed", "Velmora_Launcher_updater_1765800001_10.failed",
                             "Velmora_Launcher_updater_1765800001_9.failed", "Velmora_Launcher_updater_999.failed"})
        EXPECT_FALSE(os.file(temp(gone))) << gone;
    EXPECT_TRUE(os.file(temp("Velmora_Launcher_updater_1765800001.ok")));
    EXPECT_TRUE(os.file(temp("baska.failed")));
    EXPECT_TRUE(os.has_link(temp("Velmora_Launcher_updater_1765800010.failed")));
    EXPECT_EQ(os.file("C:\\Hedef\\v.txt"), "v8.0.0");
    // A second call finds nothing left to take.
    EXPECT_TRUE(launcher::take_failure_markers(os).empty());
}

// Follows a failure from its marker through the notice into the store, which must outlast the
// marker.
TEST_F(FailureMarkers, TheNoticeIsTakenOnceAndTheVersionsAreKept) {
    os.add_file(temp("Velmora_Launcher_updater_1765800001.failed"), "v9.9.9\r\n");
    EXPECT_EQ(launcher::take_rollback_notice(os, store, "v1.1.0", out), "v9.9.9");
    EXPECT_EQ(launcher::load_failed_versions(os, store), Versions{"v9.9.9"});
    // Pins the exact bytes of the store: CRLF line ends, an indent of two blanks and no line end
    // after the last brace.
    EXPECT_EQ(os.file(store), "{\r\n  \"failed_versions\": [\r\n    \"v9.9.9\"\r\n  ]\r\n}");
    // The next start has nothing to tell.
    EXPECT_FALSE(launcher::take_rollback_notice(os, store, "v1.1.0", out));
    EXPECT_EQ(launcher::load_failed_versions(os, store), Versions{"v9.9.9"});
    EXPECT_EQ(out.str(), "");

    // A store that cannot be written: one line, and the notice all the same.
    os.add_file(temp("Velmora_Launcher_updater_1765800002.failed"), "v9.9.10\r\n");
    // From here on, saving the store fails, while the marker is already in place.
    os.fail_writes(true);
    EXPECT_EQ(launcher::take_rollback_notice(os, store, "v1.1.0", out), "v9.9.10");
    // Looking for the prefix at position 0 only means "starts with". The reason that follows is
    // left open.
    EXPECT_EQ(out.str().rfind("Update rollback save error: ", 0), 0u) << out.str();
}

// The store can be damaged or edited by hand, so reading it must cope with any content and never
// return something that is not a version.
TEST(FailedVersions, AreReadBoundedAndOnlyAsVersions) {
    EXPECT_EQ(launcher::parse_failed_versions(R"({"failed_versions": ["v9.9.9", "v10.0.0"], "other": 1})"),
              (Versions{"v9.9.9", "v10.0.0"}));
    // Unusable entries are dropped one by one, and a good one after them is still read.
    EXPECT_EQ(launcher::parse_failed_versions(R"({"failed_versions": ["v1 & del", 5, null, "v2"]})"), Versions{"v2"});
    // Here the document as a whole is unusable: empty, not an object, a string in place of the
    // list, cut short, led by a byte order mark, or holding a byte that is not UTF-8. Each gives
    // an empty list.
    for (const char* broken : {"", "[]", "{\"failed_versions\": \"v1\"}", "{\"failed_versions\": [", "\xEF\xBB\xBF{}",
                               "{\"failed_versions\": [\"v\xFF\"]}"})
        EXPECT_TRUE(launcher::parse_failed_versions(broken).empty()) << broken;
    // Deeper than the reader's limits: nothing, and no crash.
    EXPECT_TRUE(launcher::parse_failed_versions("{\"failed_versions\": " + std::string(100000, '[')).empty());

    Versions many;
    // Goes through writing and reading with 40 versions. The last ones are kept, v2.24 to v2.39,
    // which makes 39 - 24 + 1 = 16.
    for (int i = 0; i < 40; ++i) many.push_back("v2." + std::to_string(i));
    const Versions kept = launcher::parse_failed_versions(launcher::format_failed_versions(many));
    // A fatal check, since front() and back() on an empty list are undefined.
    ASSERT_EQ(kept.size(), launcher::MAX_FAILED_VERSIONS);
    EXPECT_EQ(kept.front(), "v2.24");
    EXPECT_EQ(kept.back(), "v2.39");
}

TEST(FailedVersions, RememberingMovesRepeatsToTheEndAndForgetsWhatIsNoLongerNewer) {
    // "2.0.0" and "v2.0.0" are the same version: the old entry goes, and the new one is added at
    // the end in its new spelling. Being at the end matters, because the limit drops entries from
    // the front.
    EXPECT_EQ(launcher::remember_failed_versions({"v1.2.0", "v2.0.0"}, {"2.0.0", "v3.0.0"}, "v1.1.0"),
              (Versions{"v1.2.0", "2.0.0", "v3.0.0"}));
    // Once the launcher itself is at 2.0.0, the older failures do not matter.
    EXPECT_EQ(launcher::remember_failed_versions({"v1.2.0", "v2.0.0"}, {"v3.0.0"}, "v2.0.0"), Versions{"v3.0.0"});
    Versions many;
    // All 21 versions are newer than v1.1.0, so nothing but the limit can shorten the list.
    for (int i = 0; i < 20; ++i) many.push_back("v5." + std::to_string(i));
    EXPECT_EQ(launcher::remember_failed_versions(many, {"v6.0.0"}, "v1.1.0").size(), launcher::MAX_FAILED_VERSIONS);
}

// A failed version is held back so that the launcher does not install it and roll it back again
// and again. A newer version is not affected.
TEST(UpdateOfferDecision, AFailedVersionIsNotOfferedByItselfButANewerOneIs) {
    const Versions failed = {"v9.9.9"};
    auto info = [](const std::string& version, bool mandatory) {
        launcher::UpdateInfo update;
        update.version = version;
        update.is_mandatory = mandatory;
        return update;
    };
    EXPECT_EQ(launcher::decide_update_offer(info("v9.9.9", false), failed), UpdateOffer::skip);
    // The comparison ignores the leading "v", so the other spelling does not get round the list.
    EXPECT_EQ(launcher::decide_update_offer(info("9.9.9", false), failed), UpdateOffer::skip);
    // A mandatory update cannot be skipped even after a failure. It is offered, but the player is
    // told about the failure first.
    EXPECT_EQ(launcher::decide_update_offer(info("v9.9.9", true), failed), UpdateOffer::offer_after_notice);
    EXPECT_EQ(launcher::decide_update_offer(info("v9.9.10", false), failed), UpdateOffer::offer);
    EXPECT_EQ(launcher::decide_update_offer(info("v9.9.10", true), failed), UpdateOffer::offer);
    // The same version without a recorded failure is offered, so it is the list that decides and
    // not the number.
    EXPECT_EQ(launcher::decide_update_offer(info("v9.9.9", false), {}), UpdateOffer::offer);
    EXPECT_EQ(launcher::rollback_notice_text("v9.9.9"), "v9.9.9 sürümü başlatılamadı; önceki sürüm geri yüklendi.");
}

}  // namespace
}  // namespace velmora::testing
