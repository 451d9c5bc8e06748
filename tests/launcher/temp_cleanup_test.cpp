// The clean-up of the launcher's leftovers in the temporary folder, on the
// in-memory platform: which names are ours, what is removed, what stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ascii_case.hpp"
#include "launcher/update/temp_cleanup.hpp"
#include "support/memory_platform.hpp"

namespace velmora::testing {
namespace {

// 64 hexadecimal digits in lower case, the form a partial download's name requires. The tests
// shorten it or change its case to get near misses.
const std::string DIGEST = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Clean-up deletes by name, so a match that is too generous costs somebody else's file. The near
// misses therefore outnumber the matches and mostly differ from a valid name in one spot.
TEST(LauncherLeftover, OnlyTheLaunchersOwnNamesMatch) {
    struct Case {
        std::string name;
        bool ours;
    };
    // The rules behind the table: "update" goes with .exe, .part and .part.validator, "updater"
    // with .bat, .ok and .failed. After it come digits and at most one "_" with a counter. A
    // digest may stand in for the digits only in the partial names. The whole name must match, in
    // exact case.
    const std::vector<Case> cases = {
        {"Velmora_Launcher_update_1765800000.exe", true},
        {"Velmora_Launcher_updater_1765800000.bat", true},
        {"Velmora_Launcher_update_1765800000_2.exe", true},
        {"Velmora_Launcher_updater_1765800000_13.bat", true},
        {"Velmora_Launcher_update_0.exe", true},
        {"Velmora_Launcher_update_.exe", false},
        {"Velmora_Launcher_update_1765800000_.exe", false},
        {"Velmora_Launcher_update__2.exe", false},
        {"Velmora_Launcher_update_1765800000_2_3.exe", false},
        {"Velmora_Launcher_update_17658x0000.exe", false},
        {"Velmora_Launcher_update_1765800000.bat", false},
        {"Velmora_Launcher_updater_1765800000.exe", false},
        {"Velmora_Launcher_update_1765800000.exe.part", false},
        {"Velmora_Launcher_update_1765800000.EXE", false},
        {"velmora_launcher_update_1765800000.exe", false},
        {"Other_Launcher_update_1765800000.exe", false},
        {"xVelmora_Launcher_update_1765800000.exe", false},
        {"Velmora_Launcher.exe", false},
        {"Velmora_Launcher_update_ 1765800000.exe", false},
        {"Velmora_Launcher_update_" + DIGEST + ".part", true},
        {"Velmora_Launcher_update_" + DIGEST + ".part.validator", true},
        {"Velmora_Launcher_update_1765800000.part", true},
        {"Velmora_Launcher_update_1765800000.part.validator", true},
        {"Velmora_Launcher_update_" + DIGEST + ".exe", false},
        {"Velmora_Launcher_updater_" + DIGEST + ".part", false},
        {"Velmora_Launcher_update_" + DIGEST.substr(1) + ".part", false},
        {"Velmora_Launcher_update_" + core::ascii_upper(DIGEST) + ".part", false},
        {"Velmora_Launcher_update_" + DIGEST + ".validator", false},
        {"Velmora_Launcher_update_" + DIGEST + ".part.validator.tmp-4242", false},
        // the replacement's markers, named after its script
        {"Velmora_Launcher_updater_1765800000.ok", true},
        {"Velmora_Launcher_updater_1765800000_2.failed", true},
        {"Velmora_Launcher_update_1765800000.ok", false},
        {"Velmora_Launcher_updater_1765800000.ok.tmp", false},
        {"Velmora_Launcher_updater_1765800000.failed.bat", false},
        {"Velmora_Launcher_updater_x.failed", false},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher::is_launcher_leftover(c.name), c.ours) << c.name;
    // The second argument replaces the launcher's name at the front; without it "Velmora_Launcher"
    // is expected.
    EXPECT_TRUE(launcher::is_launcher_leftover("Baska_update_5.exe", "Baska"));
}

// Ties the function that makes names to the one that recognises them. If the two drift apart,
// files the launcher creates would never be cleaned up.
TEST(LauncherLeftover, TheNamesMadeAreTheNamesMatched) {
    using launcher::LeftoverKind;
    struct Case {
        LeftoverKind kind;
        std::uint64_t seconds;
        int counter;
        const char* name;
    };
    // A counter of 0 is left out of the name, while 0 seconds is written as a digit.
    const std::vector<Case> cases = {
        {LeftoverKind::update_download, 1765800000, 0, "Velmora_Launcher_update_1765800000.exe"},
        {LeftoverKind::update_download, 1765800000, 2, "Velmora_Launcher_update_1765800000_2.exe"},
        {LeftoverKind::replacement_script, 1765800001, 0, "Velmora_Launcher_updater_1765800001.bat"},
        {LeftoverKind::replacement_script, 0, 999, "Velmora_Launcher_updater_0_999.bat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher::leftover_name(c.kind, launcher::APP_NAME, c.seconds, c.counter), c.name);
        EXPECT_EQ(launcher::leftover_kind(c.name), c.kind) << c.name;
    }
    // The name made is "Baska_update_5.exe"; it is recognised when the same application name is
    // passed in.
    EXPECT_EQ(launcher::leftover_kind(launcher::leftover_name(LeftoverKind::update_download, "Baska", 5), "Baska"),
              LeftoverKind::update_download);
    // Without that argument the default application name applies, and the same file is a
    // stranger's.
    EXPECT_FALSE(launcher::leftover_kind(launcher::leftover_name(LeftoverKind::update_download, "Baska", 5)));

    // A partial download is keyed by its digest, in lower case, so the next
    // download of the same file finds it; without a valid digest, by time.
    for (const std::string& digest : {DIGEST, core::ascii_upper(DIGEST)}) {
        // An upper-case digest is accepted as a key but written in lower case. Left as it was, it
        // would give a name that the matching table above rejects.
        EXPECT_TRUE(launcher::is_resumable_key(digest));
        const std::string name = launcher::partial_download_name(launcher::APP_NAME, digest, 1765800000);
        EXPECT_EQ(name, "Velmora_Launcher_update_" + DIGEST + ".part");
        EXPECT_EQ(launcher::leftover_kind(name), LeftoverKind::partial_download);
        // The origin file is named by adding a suffix to the partial's full name, and is told
        // apart as a kind of its own.
        EXPECT_EQ(launcher::leftover_kind(name + ".validator"), LeftoverKind::partial_origin);
    }
    // Empty, one digit short, one leading blank, and 64 characters of which the last is not
    // hexadecimal.
    for (const std::string& digest : {std::string(), DIGEST.substr(1), " " + DIGEST, std::string(63, 'a') + "g"}) {
        EXPECT_FALSE(launcher::is_resumable_key(digest));
        const std::string name = launcher::partial_download_name(launcher::APP_NAME, digest, 1765800000);
        // The time takes the digest's place, so the file is still recognised as a leftover even
        // though a later download cannot find it by its digest.
        EXPECT_EQ(name, "Velmora_Launcher_update_1765800000.part");
        EXPECT_EQ(launcher::leftover_kind(name), LeftoverKind::partial_download);
    }
}

class TempCleanup : public ::testing::Test {
protected:
    MemoryPlatform os;
    // Reads os.temp at each call, so a test that changes the folder gets paths in the new one.
    std::string temp(const std::string& name) { return os.temp + "\\" + name; }
};

// Sets up matching files, near misses, a folder, and namesakes outside the temporary folder, then
// checks both the counts and what is left.
TEST_F(TempCleanup, RemovesOurLeftoversAndNothingElse) {
    const std::vector<std::string> ours = {"Velmora_Launcher_update_1765800000.exe",
                                           "Velmora_Launcher_update_1765800000_2.exe",
                                           "Velmora_Launcher_updater_1765800001.bat",
                                           "Velmora_Launcher_updater_1765800001.ok",
                                           "Velmora_Launcher_updater_1765800004.failed"};
    for (const auto& name : ours) os.add_file(temp(name), "MZ");
    const std::vector<std::string> foreign = {"Other_update_1765800000.exe", "Velmora_Launcher_update_1.exe.part",
                                              "notes.txt"};
    for (const auto& name : foreign) os.add_file(temp(name), "başkasının");
    os.add_folder(temp("Velmora_Launcher_update_1765800002.exe"));  // a folder is never ours
    // Content inside the folder shows that the clean-up neither empties it nor descends into it.
    os.add_file(temp("Velmora_Launcher_update_1765800002.exe\\inside.txt"), "x");
    os.add_file("C:\\Users\\Oyuncu\\Velmora_Launcher_update_1765800000.exe", "MZ");  // not the temporary folder
    // The link's target bears a leftover's name itself but lies elsewhere, so only its place
    // protects it. Deleting through the link would be noticed here.
    os.add_file("C:\\Hedef\\Velmora_Launcher_update_5.exe", "hedef");
    os.add_link(temp("Velmora_Launcher_update_1765800003.exe"), "C:\\Hedef\\Velmora_Launcher_update_5.exe");

    const launcher::CleanupResult result = launcher::clean_temporary_files(os);
    // Five files and the link itself. The folder with a matching name counts neither as removed
    // nor as refused.
    EXPECT_EQ(result.removed, 6u);
    EXPECT_EQ(result.refused, 0u);
    for (const auto& name : ours) EXPECT_FALSE(os.file(temp(name))) << name;
    // Comparing the content, not just the presence, also rules out that a foreign file was emptied
    // or rewritten.
    for (const auto& name : foreign) EXPECT_EQ(os.file(temp(name)), "başkasının") << name;
    EXPECT_TRUE(os.has_folder(temp("Velmora_Launcher_update_1765800002.exe")));
    EXPECT_TRUE(os.file(temp("Velmora_Launcher_update_1765800002.exe\\inside.txt")));
    EXPECT_TRUE(os.file("C:\\Users\\Oyuncu\\Velmora_Launcher_update_1765800000.exe"));
    // The link went as a link; what it pointed at stays.
    EXPECT_EQ(os.file_kind(temp("Velmora_Launcher_update_1765800003.exe")), platform::FileKind::missing);
    EXPECT_EQ(os.file("C:\\Hedef\\Velmora_Launcher_update_5.exe"), "hedef");

    // The notice depends on the refusals: with none, it is the plain success text.
    const auto notice = launcher::cleanup_notice(result);
    EXPECT_FALSE(notice.warning);
    EXPECT_EQ(notice.title, "Önbellek");
    EXPECT_EQ(notice.message, "Başlatıcı geçici indirme ve önbellek dosyaları başarıyla temizlendi.");
}

// Distinguishes two reasons for leaving a file: one in use is refused and reported to the player,
// one being downloaded is passed over in silence.
TEST_F(TempCleanup, CountsFilesInUseAndLeavesARunningDownloadAlone) {
    os.add_file(temp("Velmora_Launcher_update_1765800000.exe"), "MZ");
    os.add_file(temp("Velmora_Launcher_update_1765800001.exe"), "MZ");
    os.add_file(temp("Velmora_Launcher_updater_1765800001.bat"), "@echo off");
    os.set_in_use(temp("Velmora_Launcher_update_1765800001.exe"), true);
    os.set_in_use(temp("Velmora_Launcher_updater_1765800001.bat"), true);
    os.add_file(temp("Velmora_Launcher_update_1765800009.exe"), "MZ yarım");

    // Declared outside the block, because the counts are checked after the writer has gone.
    launcher::CleanupResult result;
    {
        // Written by a download right now: its open file holds the lock.
        platform::AppendedFile writing = os.open_for_append_beneath(os.temp, "Velmora_Launcher_update_1765800009.exe");
        // The lock lasts as long as the open file, so it must still be held when the clean-up runs
        // on the next line. The end of the block gives it up.
        writing.file->lock_exclusively();
        result = launcher::clean_temporary_files(os);
    }
    // Of four files, one is removed and the two marked as in use are refused. The locked download
    // appears in neither number.
    EXPECT_EQ(result.removed, 1u);
    EXPECT_EQ(result.refused, 2u);
    EXPECT_FALSE(os.file(temp("Velmora_Launcher_update_1765800000.exe")));
    EXPECT_TRUE(os.file(temp("Velmora_Launcher_update_1765800001.exe")));
    EXPECT_EQ(os.file(temp("Velmora_Launcher_update_1765800009.exe")), "MZ yarım");

    const auto notice = launcher::cleanup_notice(result);
    EXPECT_TRUE(notice.warning);
    EXPECT_EQ(notice.title, "Önbellek");
    // The number in the text is the count of refusals, 2 here; the locked download is not
    // included.
    EXPECT_EQ(notice.message, "2 geçici dosya kullanımda olduğu için silinemedi.");

    // Once the download has ended, its file is an ordinary leftover.
    EXPECT_EQ(launcher::clean_temporary_files(os).removed, 1u);
    EXPECT_FALSE(os.file(temp("Velmora_Launcher_update_1765800009.exe")));
}

// A partial download another launcher is writing holds its lock: it and
// its origin file stay; a cut one nobody writes is an ordinary leftover.
TEST_F(TempCleanup, LeavesAPartialDownloadAnotherLauncherWritesAlone) {
    // One partial is named by digest and one by time, so both forms of the name go through the
    // clean-up.
    const std::string written = temp("Velmora_Launcher_update_" + DIGEST + ".part");
    const std::string cut = temp("Velmora_Launcher_update_1765800000.part");
    for (const std::string& partial : {written, cut}) {
        os.add_file(partial, "MZ yarım");
        // Each partial gets its origin file, because the test is about the pair sharing one fate.
        os.add_file(partial + ".validator", "velmora-partial-v1\n\"v1\"\n8\n");
    }
    // Only the partial is locked, not its origin file. The origin must be kept because of the
    // partial's lock; without it the other launcher's partial would lose its record.
    os.set_locked_elsewhere(written, true);
    const launcher::CleanupResult result = launcher::clean_temporary_files(os);
    // The cut partial and its origin file make two. The locked pair is not a refusal, so the
    // player gets no warning about it.
    EXPECT_EQ(result.removed, 2u);
    EXPECT_EQ(result.refused, 0u);
    EXPECT_TRUE(os.file(written));
    EXPECT_TRUE(os.file(written + ".validator"));
    EXPECT_FALSE(os.file(cut));
    EXPECT_FALSE(os.file(cut + ".validator"));
}

TEST_F(TempCleanup, AnUnreadableOrEmptyFolderRemovesNothing) {
    // This folder does not exist yet. The clean-up must return zeros and not throw.
    os.temp = "C:\\Yok\\Temp";
    EXPECT_EQ(launcher::clean_temporary_files(os).removed, 0u);
    os.add_folder(os.temp);
    const auto result = launcher::clean_temporary_files(os);
    // Both counts are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(result.removed + result.refused, 0u);
    // Removing nothing is still a success: only refusals turn the notice into a warning.
    EXPECT_FALSE(launcher::cleanup_notice(result).warning);
}

}  // namespace
}  // namespace velmora::testing
