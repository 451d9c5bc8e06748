// The Linux platform's file-system primitives on a real file system, under a
// drive root of the test's own: rename over a target, free space, removal of
// empty folders, folders and appends beneath a folder, and the advisory
// lock. No link is ever followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/posix/posix_platform.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using platform::PlatformError;
using platform::PosixPlatform;
using platform::Removal;
using Reason = platform::PlatformError::Reason;

class PosixPrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-primitives-XXXXXX").string();
        // mkdtemp fills in the X's inside pattern itself, so root can be taken from it only after
        // the call. If it fails, the assertion leaves SetUp and the test body does not run.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "C" / "İndirilenler Klasörü!");
        os = PosixPlatform(root.string());
    }
    // remove_all deletes a symbolic link itself and not what it points at, so the links the tests
    // plant cannot lead the clean-up elsewhere.
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the platform sees the full text at once. An existing file is truncated.
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so comparing with a non-empty text
    // also proves that the file is there.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The reason of the failure `action` ends in; nothing when it succeeds.
    template <typename Action>
    static std::optional<Reason> failure(Action&& action) {
        // Only PlatformError is turned into a reason; any other exception escapes and fails the
        // test. Success gives nullopt, which equals no Reason, so an expected failure that does
        // not happen is noticed too.
        try {
            action();
        } catch (const PlatformError& error) {
            return error.reason();
        }
        return std::nullopt;
    }

    // Must name the same directory as folder below, once as a host path and once as the platform's
    // path.
    fs::path host_folder() const { return root / "C" / "İndirilenler Klasörü!"; }

    const std::string folder = "C:\\İndirilenler Klasörü!";
    fs::path root;
    PosixPlatform os;
};

TEST_F(PosixPrimitives, RenameReplacesTheTargetButNeverGoesThroughALink) {
    write(host_folder() / "yeni.part", "yeni");
    write(host_folder() / "Velmora_Launcher.exe", "eski");
    os.rename_replacing(folder + "\\yeni.part", folder + "\\Velmora_Launcher.exe");
    EXPECT_EQ(read(host_folder() / "Velmora_Launcher.exe"), "yeni");
    EXPECT_FALSE(fs::exists(host_folder() / "yeni.part"));

    // A link at the target is replaced itself; what it pointed at stays.
    write(root / "victim.txt", "değerli");
    fs::create_symlink(root / "victim.txt", host_folder() / "bag.exe");
    write(host_folder() / "b.part", "b");
    os.rename_replacing(folder + "\\b.part", folder + "\\bag.exe");
    EXPECT_FALSE(fs::is_symlink(host_folder() / "bag.exe"));
    EXPECT_EQ(read(host_folder() / "bag.exe"), "b");
    EXPECT_EQ(read(root / "victim.txt"), "değerli");

    // A link at the source is refused; so are a folder target and a missing source.
    fs::create_symlink(root / "victim.txt", host_folder() / "kaynak.part");
    // A plain rename would move the link itself to the new name without complaint, so this refusal
    // has to come from the platform. The next two checks show the link still in place and no
    // target made.
    EXPECT_THROW(os.rename_replacing(folder + "\\kaynak.part", folder + "\\c.exe"), PlatformError);
    EXPECT_TRUE(fs::is_symlink(host_folder() / "kaynak.part"));
    EXPECT_FALSE(fs::exists(host_folder() / "c.exe"));
    fs::create_directory(host_folder() / "klasor");
    write(host_folder() / "d.part", "d");
    EXPECT_THROW(os.rename_replacing(folder + "\\d.part", folder + "\\klasor"), PlatformError);
    // A failed rename must leave the source whole under its old name.
    EXPECT_EQ(read(host_folder() / "d.part"), "d");
    EXPECT_THROW(os.rename_replacing(folder + "\\yok.part", folder + "\\e.exe"), PlatformError);
}

TEST_F(PosixPrimitives, FreeSpaceIsTheVolumesAsTheSystemCountsIt) {
    const std::uint64_t free = os.free_space(folder);
    const auto expected = static_cast<double>(fs::space(host_folder()).available);
    // Other programs write meanwhile: the two readings agree to a few percent.
    EXPECT_GT(free, 0u);
    // The allowance is 5 percent plus 64 MiB. With 200 MiB available, 5 percent is only 10 MiB, so
    // the fixed part carries the check on a nearly full disk.
    EXPECT_NEAR(static_cast<double>(free), expected, expected * 0.05 + 64.0 * 1048576);
    EXPECT_THROW(os.free_space(folder + "\\yok"), PlatformError);
}

TEST_F(PosixPrimitives, RemovesOnlyEmptyRealFolders) {
    fs::create_directories(host_folder() / "bos");
    fs::create_directories(host_folder() / "dolu" / "alt");
    fs::create_directories(root / "hedef");
    // The linked folder is empty as well, so a removal that followed the link would succeed; the
    // refusal below is therefore due to the link and not to any content.
    fs::create_directory_symlink(root / "hedef", host_folder() / "bag");
    write(host_folder() / "dosya", "x");

    EXPECT_EQ(os.remove_empty_folder(folder + "\\bos"), Removal::removed);
    EXPECT_FALSE(fs::exists(host_folder() / "bos"));
    // A folder that is already gone is an ordinary result, not an exception, so removing twice is
    // harmless.
    EXPECT_EQ(os.remove_empty_folder(folder + "\\bos"), Removal::missing);
    for (const char* refused : {"dolu", "bag", "dosya"})
        EXPECT_THROW(os.remove_empty_folder(folder + "\\" + refused), PlatformError) << refused;
    EXPECT_TRUE(fs::is_directory(host_folder() / "dolu" / "alt"));
    EXPECT_TRUE(fs::is_symlink(host_folder() / "bag"));
    EXPECT_TRUE(fs::is_directory(root / "hedef"));
}

TEST_F(PosixPrimitives, CreatesFoldersBeneathThroughRealFoldersOnly) {
    // Both separators split the path, so this makes three nested folders in one call.
    os.create_folder_beneath(folder, "Kestrava\\Doku Klasörü/şehir");
    EXPECT_TRUE(fs::is_directory(host_folder() / "Kestrava" / "Doku Klasörü" / "şehir"));
    os.create_folder_beneath(folder, "Kestrava\\Doku Klasörü");  // existing folders are fine

    fs::create_directories(root / "hedef");
    fs::create_directory_symlink(root / "hedef", host_folder() / "bag");
    write(host_folder() / "dosya", "x");
    // The list covers a link on the way, a link at the end, a file on the way, climbing out, a
    // reserved Windows device name and an empty path. In a\..\..\disari the first .. only cancels
    // a; the second leaves the folder and would reach C/disari.
    for (const char* refused : {"bag\\icerik", "bag", "dosya\\alt", "..\\disari", "a\\..\\..\\disari", "NUL", ""})
        EXPECT_THROW(os.create_folder_beneath(folder, refused), PlatformError) << refused;
    // An empty hedef shows that bag\icerik was refused before anything was made behind the link.
    EXPECT_TRUE(fs::is_empty(root / "hedef"));
    EXPECT_FALSE(fs::exists(root / "C" / "disari"));
}

TEST_F(PosixPrimitives, AppendsToAnExistingRegularFileBeneathAndTellsItsSize) {
    write(host_folder() / "Kestrava" / "harita.pak.part", "ilk yarı");
    platform::AppendedFile appended = os.open_for_append_beneath(folder, "Kestrava\\harita.pak.part");
    // The size is in bytes, not characters: the text has 8 characters, but ı takes two bytes in
    // UTF-8, which gives 9.
    EXPECT_EQ(appended.size, std::string("ilk yarı").size());
    appended.file->write(", ikinci yarı");
    appended.file->close();
    EXPECT_EQ(read(host_folder() / "Kestrava" / "harita.pak.part"), "ilk yarı, ikinci yarı");

    write(root / "victim.txt", "değerli");
    fs::create_symlink(root / "victim.txt", host_folder() / "bag.part");
    fs::create_directory_symlink(root, host_folder() / "Bag");
    ASSERT_EQ(::mkfifo((host_folder() / "boru").c_str(), 0600), 0);  // opening it must not wait for a reader
    const auto start = std::chrono::steady_clock::now();
    for (const char* refused : {"bag.part", "Bag\\victim.txt", "boru", "Kestrava", "yok.part", "..\\victim.txt"})
        EXPECT_THROW(os.open_for_append_beneath(folder, refused), PlatformError) << refused;
    // Six refusals together get two seconds, so a wait that ends by a timeout fails here as well.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(read(root / "victim.txt"), "değerli");
}

TEST_F(PosixPrimitives, AnOpenFilesLockIsSeenUntilItCloses) {
    auto file = os.create_new_file(folder + "\\Velmora_Launcher_update_1765800000.exe");
    // Creating a file does not lock it; only lock_exclusively does.
    EXPECT_FALSE(os.is_locked(folder + "\\Velmora_Launcher_update_1765800000.exe"));
    file->lock_exclusively();
    file->write("MZ");
    EXPECT_TRUE(os.is_locked(folder + "\\Velmora_Launcher_update_1765800000.exe"));
    // Testing opens and closes a descriptor of its own: the lock survives it.
    EXPECT_TRUE(os.is_locked(folder + "\\Velmora_Launcher_update_1765800000.exe"));

    // A second open file cannot take it.
    auto again = os.open_for_append_beneath(folder, "Velmora_Launcher_update_1765800000.exe");
    EXPECT_EQ(failure([&] { again.file->lock_exclusively(); }), Reason::locked);
    again.file->close();
    // Closing the second handle must not release the first one's lock. Classic fcntl record locks
    // would fail here, because a process loses them when it closes any descriptor of the file.
    EXPECT_TRUE(os.is_locked(folder + "\\Velmora_Launcher_update_1765800000.exe"));

    file->close();
    EXPECT_FALSE(os.is_locked(folder + "\\Velmora_Launcher_update_1765800000.exe"));

    // Nothing there, a folder and a link are never locked (a link is not followed).
    fs::create_symlink(host_folder() / "Velmora_Launcher_update_1765800000.exe", host_folder() / "bag.exe");
    // The file is locked again so that bag.exe points at a locked file: following the link would
    // answer true. relocked has to stay open through the loop, and the empty name stands for the
    // folder itself.
    auto relocked = os.open_for_append_beneath(folder, "Velmora_Launcher_update_1765800000.exe");
    relocked.file->lock_exclusively();
    for (const char* name : {"yok.exe", "bag.exe", ""})
        EXPECT_FALSE(os.is_locked(folder + "\\" + name)) << name;
}

TEST_F(PosixPrimitives, ExclusiveCreationSaysTheNameIsTaken) {
    write(host_folder() / "taken.exe", "eski");
    EXPECT_EQ(failure([&] { os.create_new_file(folder + "\\taken.exe"); }), Reason::already_exists);
    EXPECT_EQ(failure([&] { os.create_new_file("C:\\Yok\\new.exe"); }), Reason::other);
    // Without write permission names can still be looked up but none can be added, which should
    // give access_denied and not the reason other that a missing parent gives.
    fs::permissions(host_folder(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {  // root writes anyway
        EXPECT_EQ(failure([&] { os.create_new_file(folder + "\\new.exe"); }), Reason::access_denied);
    }
    // TearDown needs write permission on this folder to delete what is in it.
    fs::permissions(host_folder(), fs::perms::owner_all);
}

}  // namespace
}  // namespace velmora::testing
