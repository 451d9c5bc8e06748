// The Linux platform's folder listings, file kinds, reads beneath a folder
// and link-safe removal on a real file system, and the mod-file check and
// the temporary-folder clean-up on top of them: no link is ever followed out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/game/mod_file_check.hpp"
#include "launcher/update/temp_cleanup.hpp"
#include "platform/posix/posix_platform.hpp"
#include "platform/sha256.hpp"
#include "support/child_process.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;
using platform::PlatformError;
using platform::PosixPlatform;
using platform::Removal;

// The platform here is default-constructed, without a drive root, so the tests hand it absolute
// host paths. Each test gets a fresh folder tree, and `root` outside `mods` is where they put
// things a link might lead to.
class PosixFileWalk : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a mutable
        // string, and `root` can be set only after the call.
        std::string pattern = (fs::temp_directory_path() / "velmora-walk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The space, the non-ASCII letters, the "!" and the "~" are part of the base path of the
        // tests, so a path that is quoted or re-encoded wrongly fails throughout the fixture.
        mods = root / "Oyun Klasörü!" / "~mods";
        fs::create_directories(mods);
    }
    // remove_all deletes a link itself and does not descend through it, so links that point back
    // at `root` cause no loop.
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller goes on.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read_beneath(const std::string& relative) {
        auto file = os.open_file_beneath(mods.string(), relative);
        // The size reported at opening fixes the buffer, and the loop gathers short reads until
        // one returns 0. "içerik" takes 7 bytes, so after a full read of 7 the next call asks for
        // 0 bytes and ends the loop.
        std::string data(static_cast<std::size_t>(file->size()), '\0');
        std::size_t got = 0;
        while (std::size_t n = file->read(data.data() + got, data.size() - got)) got += n;
        return data.substr(0, got);
    }

    fs::path root, mods;
    PosixPlatform os;
};

TEST_F(PosixFileWalk, ListsEntriesWithTheirOwnKinds) {
    write(mods / "a.pak", "a");
    fs::create_directory(mods / "Alt");
    fs::create_symlink(mods / "a.pak", mods / "bag.pak");
    fs::create_symlink(root, mods / "bag_klasor");
    fs::create_symlink(root / "yok", mods / "kopuk");
    // A FIFO is neither a file, a folder nor a link, which makes it the sample for
    // FileKind::other.
    ASSERT_EQ(::mkfifo((mods / "boru").c_str(), 0600), 0);

    auto entries = os.list_folder(mods.string());
    // A folder listing has no set order. Sorting by bytes puts "Alt" before "a.pak", since
    // capitals come before small letters in ASCII.
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    std::vector<std::pair<std::string, FileKind>> seen;
    for (const auto& e : entries) seen.emplace_back(e.name, e.kind);
    // The kind is that of the entry itself: the three links are reported as links whether they
    // lead to a file, a folder or nothing.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, FileKind>>{{"Alt", FileKind::folder},
                                                                    {"a.pak", FileKind::file},
                                                                    {"bag.pak", FileKind::link},
                                                                    {"bag_klasor", FileKind::link},
                                                                    {"boru", FileKind::other},
                                                                    {"kopuk", FileKind::link}}));
    EXPECT_EQ(os.file_kind((mods / "bag_klasor").string()), FileKind::link);
    // Asking for the kind of an absent path is an ordinary question with the answer `missing`,
    // while listing an absent folder or a file is a failure and throws.
    EXPECT_EQ(os.file_kind((mods / "yok").string()), FileKind::missing);
    EXPECT_THROW(os.list_folder((mods / "a.pak").string()), PlatformError);
    EXPECT_THROW(os.list_folder((root / "yok").string()), PlatformError);
}

TEST_F(PosixFileWalk, OpensOnlyRegularFilesBeneathTheFolderAndNeverThroughALink) {
    write(mods / "Alt Klasör" / "ş.pak", "içerik");
    write(root / "secret.txt", "gizli");
    fs::create_symlink(root / "secret.txt", mods / "bag.pak");
    fs::create_symlink(root, mods / "Bag");
    ASSERT_EQ(::mkfifo((mods / "boru").c_str(), 0600), 0);  // opening it must not wait for a writer

    // Both separators are accepted in the relative path, as mod lists may be written with
    // backslashes.
    EXPECT_EQ(read_beneath("Alt Klasör\\ş.pak"), "içerik");
    EXPECT_EQ(read_beneath("Alt Klasör/ş.pak"), "içerik");
    // These names cover a link as the last part, a link as a middle part with either separator, a
    // parent step, a folder, a FIFO, an absent file and an empty name. They share one exception
    // type, so the name is streamed to tell which one failed.
    for (const char* refused :
         {"bag.pak", "Bag\\secret.txt", "Bag/secret.txt", "..\\secret.txt", "Alt Klasör", "boru", "yok.pak", ""})
        EXPECT_THROW(os.open_file_beneath(mods.string(), refused), PlatformError) << refused;

    // A mods folder that is itself reached through a link is fine.
    fs::create_symlink(mods, root / "mods_bag");
    // The ban on links applies to the parts below the given folder, not to the folder the caller
    // names. The size is in bytes, so it is compared with the length of the UTF-8 text, which is 7
    // and not 6.
    EXPECT_EQ(os.open_file_beneath((root / "mods_bag").string(), "Alt Klasör\\ş.pak")->size(),
              std::string("içerik").size());
}

TEST_F(PosixFileWalk, RemovesFilesAndLinksButNeverFoldersOrTargets) {
    write(root / "hedef.txt", "hedef");
    write(mods / "dosya", "x");
    fs::create_symlink(root / "hedef.txt", mods / "bag");
    fs::create_directory(mods / "klasor");

    EXPECT_EQ(os.remove_file_or_link((mods / "bag").string()), Removal::removed);
    // is_symlink looks at the entry itself. fs::exists would follow the link and so answer for the
    // target.
    EXPECT_FALSE(fs::is_symlink(mods / "bag"));
    EXPECT_TRUE(fs::exists(root / "hedef.txt"));
    EXPECT_EQ(os.remove_file_or_link((mods / "dosya").string()), Removal::removed);
    EXPECT_FALSE(fs::exists(mods / "dosya"));
    // The folder is empty, so a removal that fell back to deleting empty folders would succeed
    // here and lose it.
    EXPECT_THROW(os.remove_file_or_link((mods / "klasor").string()), PlatformError);
    EXPECT_TRUE(fs::is_directory(mods / "klasor"));
    // An absent path is reported as a result and not thrown, so a caller can treat a file that is
    // already gone as done.
    EXPECT_EQ(os.remove_file_or_link((mods / "yok").string()), Removal::missing);
}

TEST_F(PosixFileWalk, TheModCheckFollowsNoLinkOut) {
    const std::string secret = "gizli";
    write(root / "secret.txt", secret);
    write(mods / "a.pak", "a verisi");
    fs::create_symlink(root / "secret.txt", mods / "bag.pak");
    fs::create_symlink(root, mods / "Bag");
    auto digest = [](const std::string& data) {
        platform::Sha256 sha;
        sha.update(data);
        return sha.hex_digest();
    };
    // The two linked entries carry the true digest of the secret. If a link were followed the
    // content would match and the file would count as good, so a bad result can come only from
    // refusing the link. In the nested braces, pairs that start with a string become an object,
    // and the list of three objects becomes an array.
    const nlohmann::json mod = {{"files",
                                 {{{"path", "a.pak"}, {"sha256", digest("a verisi")}},
                                  {{"path", "bag.pak"}, {"sha256", digest(secret)}},
                                  {{"path", "Bag\\secret.txt"}, {"sha256", digest(secret)}}}}};
    const auto result = launcher::check_mod_files(os, mods.string(), mod);
    EXPECT_EQ(result.kind, launcher::ModCheckResult::Kind::damaged);
    // The bad files keep the order and the backslash spelling of the mod's own list; "a.pak"
    // matches its digest and is left out.
    EXPECT_EQ(result.bad_files, (std::vector<std::string>{"bag.pak", "Bag\\secret.txt"}));
}

TEST_F(PosixFileWalk, TheCleanUpRemovesOurFilesAndLinksOnly) {
    const fs::path temp = root / "tmp";
    write(temp / "Velmora_Launcher_update_1765800000.exe", "MZ");
    write(temp / "Velmora_Launcher_updater_1765800000.bat", "@echo off");
    write(root / "hedef.exe", "hedef");
    fs::create_symlink(root / "hedef.exe", temp / "Velmora_Launcher_update_1765800001_2.exe");
    // A folder under a name the clean-up looks for: the name alone must not be enough to delete
    // it.
    fs::create_directories(temp / "Velmora_Launcher_update_1765800002.exe");
    write(temp / "baska_program.exe", "başka");
    // TMPDIR belongs to the whole process, and SetUp finds its base folder through it. It is unset
    // right after the call, or later tests would build their trees inside this test's deleted
    // folder.
    ASSERT_EQ(::setenv("TMPDIR", temp.c_str(), 1), 0);
    const auto result = launcher::clean_temporary_files(os);
    ::unsetenv("TMPDIR");
    // The three are the .exe, the .bat and the link. The folder is passed over without being
    // counted as refused, and the link's target stays.
    EXPECT_EQ(result.removed, 3u);
    EXPECT_EQ(result.refused, 0u);
    EXPECT_TRUE(fs::exists(root / "hedef.exe"));
    EXPECT_TRUE(fs::is_directory(temp / "Velmora_Launcher_update_1765800002.exe"));
    EXPECT_TRUE(fs::exists(temp / "baska_program.exe"));
    EXPECT_FALSE(fs::exists(temp / "Velmora_Launcher_update_1765800000.exe"));
}

// The clean-up run by another process: this test program again, as the
// child below, with the temporary folder the test gives it.
std::string clean_up_in_another_process(const fs::path& temp) {
    // The DISABLED_ prefix keeps the child test out of ordinary runs; the first flag lifts that
    // and the filter narrows the run to this one test.
    ChildProcess child(PosixPlatform().executable_path(),
                       {"--gtest_also_run_disabled_tests", "--gtest_filter=CleanUpInAnotherProcess.DISABLED_Runs"},
                       {{"TMPDIR", temp.string()}});
    EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0) << child.stdout_text() << child.stderr_text();
    const std::string out = child.stdout_text();
    const std::size_t line = out.find("clean-up: ");
    // gtest prints lines of its own around the result, so just the marked line is cut out, without
    // its newline. With no marker the whole output is returned, and the caller's failed comparison
    // then shows it.
    return line == std::string::npos ? out : out.substr(line, out.find('\n', line) - line);
}

// Run only as the child of clean_up_in_another_process.
TEST(CleanUpInAnotherProcess, DISABLED_Runs) {
    PosixPlatform os;
    const auto result = launcher::clean_temporary_files(os);
    // The text up to the colon and space is the marker the parent searches for, so the two must
    // change together.
    std::cout << "clean-up: removed " << result.removed << ", refused " << result.refused << std::endl;
}

// A second launcher's clean-up leaves alone the file a first one is
// downloading: the file's open description holds the lock while written.
TEST_F(PosixFileWalk, AnotherProcessesCleanUpLeavesARunningDownloadAlone) {
    const fs::path temp = root / "tmp";
    // An unlocked leftover beside the running download shows that the clean-up did work and did
    // not merely skip everything.
    write(temp / "Velmora_Launcher_update_1765800000.exe", "MZ eski");
    const std::string running_path = (temp / "Velmora_Launcher_update_1765800001.exe").string();
    auto running = os.create_new_file(running_path);
    running->lock_exclusively();
    // The two escapes are the UTF-8 bytes of "ı". A hex escape runs on as long as hex digits
    // follow, and "m" is not one, so it ends in the right place.
    running->write("MZ yar\xc4\xb1m");

    // The locked file is neither removed nor counted as refused.
    EXPECT_EQ(clean_up_in_another_process(temp), "clean-up: removed 1, refused 0");
    EXPECT_FALSE(fs::exists(temp / "Velmora_Launcher_update_1765800000.exe"));
    running->write(" ve devam\xc4\xb1");  // the download goes on into its own file
    // Closing gives up the lock, which is what lets the second clean-up below take the file.
    running->close();
    EXPECT_EQ(os.read_file(running_path, 1024), "MZ yar\xc4\xb1m ve devam\xc4\xb1");

    // Once the download has ended, its file is an ordinary leftover.
    EXPECT_EQ(clean_up_in_another_process(temp), "clean-up: removed 1, refused 0");
    EXPECT_FALSE(fs::exists(running_path));
}

// The demo backend's library lists the files that the demo game's mods
// folder holds for the current mod; the night-traffic pack carries one
// deliberately corrupted byte, the liveries are the previous version's and
// the coast pack is not installed.
TEST(DemoModFiles, OneModVerifiesTheOthersAreCorruptOldOrMissing) {
    std::ifstream in(std::string(VELMORA_DEMO_DATA_DIR) + "/library.json");
    const nlohmann::json library = nlohmann::json::parse(in).at("library");
    // The drive root is the demo folder, so the D: path below is looked up under its "D"
    // subfolder.
    const PosixPlatform demo(std::string(VELMORA_SOURCE_DIR) + "/demo/drives");
    const std::string mods_dir = "D:\\SteamLibrary\\steamapps\\common\\The Bus\\TheBus\\Content\\Paks\\~mods";
    std::vector<std::string> outcome;
    for (const auto& mod : library) {
        const auto result = launcher::check_mod_files(demo, mods_dir, mod);
        const auto notice = launcher::mod_check_notice(mod.at("title").get<std::string>(), result);
        ASSERT_TRUE(notice);
        // The names of the bad files follow on later lines of the message; cutting at the first
        // newline keeps the summary with its count. A message of one line is kept whole, because
        // find then gives npos.
        outcome.push_back(notice->title + ": " + notice->message.substr(0, notice->message.find('\n')));
    }
    EXPECT_EQ(outcome,
              (std::vector<std::string>{
                  "Bütünlük Onayı: 'Kestrava Harita Modu' dosyaları ve SHA-256 imzaları başarıyla doğrulandı. Mod "
                  "hazır!",
                  "Bütünlük Uyarısı: 'Kestrava Gece Trafiği Paketi' için 1 dosya eksik ya da bozuk:",
                  "Bütünlük Uyarısı: 'ZENTA Otobüs Kaplamaları' için 1 dosya eksik ya da bozuk:",
                  "Bütünlük Uyarısı: 'Kestrava Sahil Hattı Paketi' için 2 dosya eksik ya da bozuk:"}));
}

}  // namespace
}  // namespace velmora::testing
