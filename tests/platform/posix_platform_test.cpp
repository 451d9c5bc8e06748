// The Linux platform on a real file system: Windows path text mapped under a
// drive root of the test's own, folder creation, reading, processes and the
// shell hand-off through stand-in opener programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/text_lines.hpp"
#include "platform/posix/posix_platform.hpp"
#include "support/scoped_env.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using platform::PlatformError;
using platform::PosixPlatform;
using Reason = platform::PlatformError::Reason;

// The failure `action` ends in (its reason and description); nothing when it succeeds.
template <typename Action>
std::optional<std::pair<Reason, std::string>> failure(Action&& action) {
    // Other exception types are not caught here and fail the test, so a platform call that lets
    // one escape is noticed.
    try {
        action();
    } catch (const PlatformError& error) {
        return std::pair{error.reason(), std::string(error.what())};
    }
    return std::nullopt;
}

// The drive root holds folders for C and D and none for E, which the tests use as the drive that
// does not exist.
class PosixPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-posix-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "C");
        fs::create_directories(root / "D");
        // The drive root is known only once mkdtemp has picked the name, so the
        // default-constructed member is replaced here.
        os = PosixPlatform(root.string());
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& path, const std::string& text, bool executable = false) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        // The owner's bits are added to the ones the file already has, so a script stays readable
        // and becomes executable.
        if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    }
    static std::string wait_for_file(const fs::path& path) {
        // Started programs run alongside the test, so their output file is polled for: 500 rounds
        // of 10 ms, about 5 seconds at most. The further 20 ms leaves the writer time to fill a
        // file that has only just appeared. If it never appears the result is empty and the
        // caller's comparison fails.
        for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    PosixPlatform os;
};

TEST(PosixPathMappingTest, DrivePathsGoUnderTheDriveRootOthersTurnTheirSlashes) {
    struct Case {
        const char* path;
        const char* root;
        std::string expected;
    };
    // The drive letter is put in upper case and "." and ".." are worked out on the text. In the
    // sixth case "Steam" is taken back by "..", "." is dropped, and "Games/The Bus" remains. An
    // empty result means the path has no place on the host, as for a network share or a drive
    // without a drive root.
    const Case cases[] = {
        {"C:\\Program Files (x86)\\Steam", "/drives", "/drives/C/Program Files (x86)/Steam"},
        {"c:\\steam", "/drives/", "/drives/C/steam"},
        {"C:\\", "/drives", "/drives/C/"},
        {"C:", "/drives", "/drives/C"},
        {"D:TheBus", "/drives", "/drives/D/TheBus"},
        {"C:\\Steam\\..\\Games\\.\\The Bus", "/drives", "/drives/C/Games/The Bus"},
        {"C:\\..\\..\\etc", "/drives", "/drives/C/etc"},  // never above the drive
        {"C:/Oyunlar//Şehir", "/drives", "/drives/C/Oyunlar/Şehir"},
        {"C:\\Steam", "", ""},  // no drive root: no drive
        {"\\\\server\\share\\x", "/drives", ""},
        {"", "/drives", ""},
        {"/home/oyuncu/The Bus", "/drives", "/home/oyuncu/The Bus"},
        {"\\home\\oyuncu\\The Bus\\", "/drives", "/home/oyuncu/The Bus"},
        {"relative\\x", "/drives", "relative/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::map_windows_path_to_host(c.path, c.root), c.expected) << c.path;
    // The length is given so that the NUL and the "b" after it are kept; a plain C string, as in
    // the cases above, would end at "C:\a". Passing such a path on would make the system act on
    // that shorter name.
    EXPECT_EQ(platform::map_windows_path_to_host(std::string("C:\\a\0b", 6), "/drives"), "");
}

TEST(PosixPathMappingTest, ADrivePathNeverLeavesItsDriveFolder) {
    // A ".." with nothing left to take back is dropped. In "C:a\..\..\b" the first one removes
    // "a", the second finds the drive folder itself and does nothing, and "b" lands directly under
    // C. A later "D" is then an ordinary folder name and does not switch drives.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:..", "/drives/C/"},  // drive-relative: from the drive's root
        {"C:..\\..\\x", "/drives/C/x"},
        {"C:\\..\\..\\x", "/drives/C/x"},
        {"C:a\\..\\..\\b", "/drives/C/b"},
        {"C:.\\a\\..", "/drives/C"},
        {"c:../../../etc/passwd", "/drives/C/etc/passwd"},
        {"D:Oyunlar\\..\\..\\..\\D\\x", "/drives/D/D/x"},
        {"C:\\Steam\\..\\..\\..\\D\\secret", "/drives/C/D/secret"},  // never into a sibling drive
    };
    for (const auto& c : cases) EXPECT_EQ(platform::map_windows_path_to_host(c.path, "/drives"), c.expected) << c.path;
}

TEST_F(PosixPlatformTest, ExistenceFollowsTheMappingAndNeverFails) {
    write(root / "C" / "Oyunlar" / "Şehir Otobüsü" / "TheBus.exe", "MZ");
    EXPECT_TRUE(os.exists("C:\\"));
    EXPECT_TRUE(os.exists("C:\\Oyunlar\\Şehir Otobüsü\\TheBus.exe"));
    // The folder "Missing" is not there, so handing the ".." to the host system would fail. The
    // answer is true because the mapping has already removed both parts.
    EXPECT_TRUE(os.exists("C:\\Oyunlar\\Missing\\..\\Şehir Otobüsü"));  // ".." resolved as text, as on Windows
    EXPECT_FALSE(os.is_directory("C:\\Oyunlar\\Şehir Otobüsü\\TheBus.exe"));
    EXPECT_TRUE(os.is_directory("C:\\Oyunlar\\Şehir Otobüsü"));
    EXPECT_FALSE(os.exists("E:\\"));
    EXPECT_FALSE(os.exists(""));
    // Cut at the NUL, this would name the existing folder "C:\Oyunlar" and be true, so false shows
    // that the whole text is judged.
    EXPECT_FALSE(os.exists(std::string("C:\\Oyunlar\0junk", 16)));
    // A name of 1,048,576 characters is far beyond what the system accepts. That error too is
    // answered with false and not thrown.
    EXPECT_FALSE(os.exists("C:\\" + std::string(1 << 20, 'x')));
    EXPECT_FALSE(PosixPlatform().exists("C:\\"));
    // There is no registry here, which reads as an absent value and not as an error.
    EXPECT_EQ(os.read_registry_string(platform::RegistryHive::current_user, "Software\\Valve\\Steam", "SteamPath"),
              std::nullopt);
}

TEST_F(PosixPlatformTest, CreatingFoldersMakesParentsAndTellsFailuresApart) {
    const std::string mods = "D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods";
    EXPECT_NO_THROW(os.create_folders(mods));
    EXPECT_TRUE(fs::is_directory(root / "D" / "Games" / "The Bus" / "TheBus" / "Content" / "Paks" / "~mods"));
    EXPECT_NO_THROW(os.create_folders(mods));  // existing is fine
    EXPECT_NO_THROW(os.create_folders("D:\\"));

    // A plain file stands where a parent folder is needed, so the path cannot be completed.
    write(root / "D" / "Blocked" / "TheBus", "a file");
    const auto in_the_way = failure([&] { os.create_folders("D:\\Blocked\\TheBus\\Content"); });
    ASSERT_TRUE(in_the_way);
    EXPECT_EQ(in_the_way->first, Reason::other);
    // The description gives the path as the caller wrote it, in Windows form, and not the host
    // path it was mapped to.
    EXPECT_NE(in_the_way->second.find("D:\\Blocked\\TheBus\\Content"), std::string::npos) << in_the_way->second;
    // Existing is fine for a folder only: a file as the last part of the path is a failure as
    // well.
    EXPECT_EQ(failure([&] { os.create_folders("D:\\Blocked\\TheBus"); })->first, Reason::other);

    // A drive that does not exist is not made up.
    EXPECT_EQ(failure([&] { os.create_folders("E:\\Games"); })->first, Reason::other);
    EXPECT_FALSE(fs::exists(root / "E"));
    EXPECT_EQ(failure([&] { PosixPlatform().create_folders("C:\\Games"); })->first, Reason::other);
    EXPECT_EQ(failure([&] { os.create_folders(""); })->first, Reason::other);
}

TEST_F(PosixPlatformTest, ReadsBytesAndFailsWithADescription) {
    // The sample mixes a CRLF ending, a byte that is not valid UTF-8 and a lone CR at the end.
    // Decoding drops the bad byte, takes both endings as line ends and adds no empty last line,
    // which leaves two lines.
    write(root / "C" / "Steam" / "steamapps" / "libraryfolders.vdf", "\"path\"\r\n\xFF\"x\"\r");
    EXPECT_EQ(core::decode_text_lines(os.read_file("C:\\Steam\\steamapps\\libraryfolders.vdf", 1024)),
              (std::vector<std::string>{"\"path\"", "\"x\""}));
    // A prefix is counted in bytes: the opening quote, "p" and "a".
    EXPECT_EQ(os.read_file_prefix("C:\\Steam\\steamapps\\libraryfolders.vdf", 3), "\"pa");
    try {
        (void)os.read_file("C:\\Steam\\steamapps", 1024);
        ADD_FAILURE() << "reading a folder succeeded";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("C:\\Steam\\steamapps"), std::string::npos) << error.what();
    }
    EXPECT_THROW((void)os.read_file("C:\\Missing.vdf", 1024), PlatformError);
    EXPECT_THROW((void)os.read_file("", 1024), PlatformError);
}

// What a hostile local user can put in a file's place: each is refused
// before a byte is read (a FIFO without a writer would block the open, a
// link to /dev/zero would never end), with the path in the description.
TEST_F(PosixPlatformTest, ReadingRefusesAnythingButARegularFileWithoutWaiting) {
    const std::string config = "C:\\Users\\Oyuncu\\launcher_config.json";
    const fs::path host = root / "C" / "Users" / "Oyuncu" / "launcher_config.json";
    fs::create_directories(host.parent_path());
    const struct {
        const char* name;
        // An ASSERT inside one of these returns from the lambda, not from the test, so the loop
        // below goes on to the reads even after a failed set-up.
        std::function<void()> plant;
        const char* description;
    } cases[] = {
        {"a FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(host.c_str(), 0600), 0); }, "Not a regular file: '"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", host); }, "Not a regular file: '"},
        {"a link to a FIFO", [&] {
             ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
             fs::create_symlink(root / "fifo", host);
         }, "Not a regular file: '"},
        {"a folder", [&] { fs::create_directory(host); }, "[Errno 21] Is a directory: '"},
        {"a dangling link", [&] { fs::create_symlink(root / "nowhere", host); }, "[Errno 2] No such file or directory: '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the previous case planted is still there and would make the next one fail to be
        // created. remove_all takes away a link without touching what it points to.
        fs::remove_all(host);
        fs::remove_all(root / "fifo");
        c.plant();
        // Both kinds of read have to refuse with the same text, so neither can be used to get
        // round the check on the other.
        for (const bool whole : {true, false}) {
            try {
                (void)(whole ? os.read_file(config, 1 << 20) : os.read_file_prefix(config, 1 << 20));
                ADD_FAILURE() << "read succeeded";
            } catch (const PlatformError& error) {
                // The expected text is compared whole: the case's opening, then the path as given,
                // then the closing quote.
                EXPECT_EQ(std::string(error.what()), c.description + config + "'");
            }
        }
        // Being refused for reading is not the same as being absent. The existence check follows
        // links, so the dangling link is the one case here allowed to answer false.
        EXPECT_TRUE(os.exists(config) || std::string(c.name) == "a dangling link");
    }
}

TEST_F(PosixPlatformTest, AWholeFileReadRefusesMoreThanItsLimitAPrefixReadTakesTheStart) {
    const std::string vdf = "C:\\Steam\\steamapps\\libraryfolders.vdf";
    const fs::path host = root / "C" / "Steam" / "steamapps" / "libraryfolders.vdf";
    write(host, std::string(100, 'x'));
    EXPECT_EQ(os.read_file(vdf, 100), std::string(100, 'x'));  // exactly the limit
    // One byte below the file's size is already too little. The read fails and does not hand back
    // a shortened file that a caller could take for the whole.
    try {
        (void)os.read_file(vdf, 99);
        ADD_FAILURE() << "read past the limit";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "[Errno 27] File too large: '" + vdf + "'");
    }
    EXPECT_EQ(os.read_file_prefix(vdf, 99), std::string(99, 'x'));
    fs::create_symlink(host, root / "C" / "link.vdf");  // a link to a regular file is read
    EXPECT_EQ(os.read_file("C:\\link.vdf", 100), std::string(100, 'x'));

    // A 500 MB sparse file is refused from its size.
    fs::resize_file(host, 500'000'000);
    EXPECT_THROW((void)os.read_file(vdf, 4 << 20), PlatformError);
    EXPECT_EQ(os.read_file_prefix(vdf, 4), "xxxx");
}

TEST_F(PosixPlatformTest, StartsAProcessDetachedInItsWorkingFolder) {
    const fs::path game = root / "D" / "Games" / "The Bus";
    // The script leaves its working folder and its argument count in a file named relative to that
    // folder, so finding the file already shows where the process was started.
    write(game / "TheBus.exe", "#!/bin/sh\npwd > started.txt\necho \"$#\" >> started.txt\n", true);
    platform::ProcessRequest request;
    request.application = "D:\\Games\\The Bus\\TheBus.exe";
    request.working_folder = "D:\\Games\\The Bus";
    request.creation_flags = platform::DETACHED_PROCESS | platform::CREATE_NEW_PROCESS_GROUP;
    os.start_process(request);
    // The temporary folder may itself be reached through a link, so the real path is expected. The
    // 0 is the argument count: nothing is passed beyond the program.
    EXPECT_EQ(wait_for_file(game / "started.txt"), fs::canonical(game).string() + "\n0\n");

    // The request is reused and one thing is made wrong at a time: first a missing program, then
    // one without the execute bit, then a missing working folder.
    request.application = "D:\\Games\\The Bus\\Missing.exe";
    EXPECT_THROW(os.start_process(request), PlatformError);
    write(game / "NotExecutable.exe", "#!/bin/sh\n");
    fs::permissions(game / "NotExecutable.exe", fs::perms::owner_read | fs::perms::owner_write);
    request.application = "D:\\Games\\The Bus\\NotExecutable.exe";
    EXPECT_THROW(os.start_process(request), PlatformError);
    // The good program is put back first, so that the working folder alone is the reason for the
    // last failure.
    request.application = "D:\\Games\\The Bus\\TheBus.exe";
    request.working_folder = "D:\\Games\\Gone";
    EXPECT_THROW(os.start_process(request), PlatformError);
}

TEST_F(PosixPlatformTest, ShellHandOffAcceptsRefusesOrTakesTooLong) {
    const fs::path bin = root / "bin";
    // The script writes beside itself, found through its own path, so the result does not depend
    // on the folder the opener is started in.
    write(bin / "accepts", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened.txt\"\nexit 0\n", true);
    write(bin / "refuses", "#!/bin/sh\nexit 4\n", true);
    // With exec the sleep takes the place of the shell, so the process being waited for is the one
    // that lingers and no second one is left behind it.
    write(bin / "lingers", "#!/bin/sh\nexec sleep 1\n", true);

    os.set_shell_opener((bin / "accepts").string(), std::chrono::milliseconds(5000));
    EXPECT_NO_THROW(os.open_with_shell("steam://rungameid/491560"));
    EXPECT_EQ(wait_for_file(bin / "opened.txt"), "steam://rungameid/491560\n");

    os.set_shell_opener((bin / "refuses").string(), std::chrono::milliseconds(5000));
    try {
        os.open_with_shell("steam://rungameid/491560");
        ADD_FAILURE() << "a refusing opener was taken as acceptance";
    } catch (const PlatformError& error) {
        // The opener's exit status reaches the caller in the description.
        EXPECT_NE(std::string(error.what()).find("exit status 4"), std::string::npos) << error.what();
    }

    // The limit of 100 ms runs out while the program still sleeps for its second. An opener that
    // has not failed by then is taken to have accepted.
    os.set_shell_opener((bin / "lingers").string(), std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(os.open_with_shell("steam://rungameid/491560"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    os.set_shell_opener((bin / "missing-opener").string(), std::chrono::milliseconds(100));
    EXPECT_THROW(os.open_with_shell("steam://rungameid/491560"), PlatformError);
}

// A program found on PATH gets the address as one argument; one that is not
// there is told apart from one that refuses.
TEST_F(PosixPlatformTest, ProgramsOnPathAcceptRefuseOrAreNotFound) {
    // The folder name has a space, so the script's output path is quoted. "accepts" prints a bar
    // after each argument, which shows where one ends and the next begins.
    const fs::path bin = root / "bin dir";
    // PATH holds only the test's folders, so the stand-ins use builtins and
    // full paths.
    write(bin / "accepts", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + (bin / "asked.txt").string() + "'\nexit 0\n", true);
    write(bin / "refuses", "#!/bin/sh\nexit 3\n", true);
    write(bin / "lingers", "#!/bin/sh\nexec /bin/sleep 1\n", true);
    write(bin / "not-executable", "#!/bin/sh\nexit 0\n");
    fs::create_directories(bin / "a-folder");
    ScopedEnv env;
    // Two empty entries and a folder that does not exist come before the real one, so the search
    // has to go on past entries that yield nothing.
    env.set("PATH", "::" + (root / "empty").string() + ":" + bin.string());
    // The 300 ms set here is shorter than the second that "lingers" sleeps.
    os.set_shell_opener("xdg-open", std::chrono::milliseconds(300));

    using Kind = platform::ProgramAnswer::Kind;
    EXPECT_EQ(os.open_with_program("accepts", {"run", "steam://rungameid/491560 $(x)"}).kind, Kind::accepted);
    // The space and the "$(x)" arrive unchanged within the second argument, so no shell has split
    // or expanded the text on its way.
    EXPECT_EQ(wait_for_file(bin / "asked.txt"), "run|steam://rungameid/491560 $(x)|");
    // Unlike the shell hand-off, a refusal here is returned as an answer with a message and is not
    // thrown.
    const platform::ProgramAnswer refused = os.open_with_program("refuses", {"x"});
    EXPECT_EQ(refused.kind, Kind::refused);
    EXPECT_EQ(refused.message, "refuses: exit status 3");
    EXPECT_EQ(os.open_with_program("lingers", {"x"}).kind, Kind::accepted);  // still running: taken
    // Four ways of not being there: no such name, a file without the execute bit, a folder, and an
    // empty name. None of them may be reported as a refusal, which would mean that a program had
    // run.
    for (const char* missing : {"xdg-open-missing", "not-executable", "a-folder", ""}) {
        const platform::ProgramAnswer answer = os.open_with_program(missing, {"x"});
        EXPECT_EQ(answer.kind, Kind::not_found) << missing;
        EXPECT_EQ(answer.message, std::string(missing) + ": not found on PATH");
    }
    EXPECT_EQ(os.open_with_program((bin / "refuses").string(), {}).kind, Kind::refused);  // a path is used as it is
}

// --- exclusive creation, streamed reading, the settings save -----------------

std::string read_host(const fs::path& path) {
    // Reads straight from the host and not through the platform under test, so the checks stay
    // independent of it. A file that is absent gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(PosixPlatformTest, CreatesNewFilesOnlyAndNeverThroughALink) {
    const fs::path temp = root / "C" / "Temp";
    fs::create_directories(temp);
    write(root / "victim.txt", "değerli");
    fs::create_symlink(root / "victim.txt", temp / "linked.exe");
    // Creating through this link in the ordinary way would bring "nowhere.txt" into being outside
    // the folder, which the test rules out below.
    fs::create_symlink(root / "nowhere.txt", temp / "dangling.exe");
    write(temp / "taken.exe", "eski");
    fs::create_directories(temp / "folder.exe");

    // A link to a file, a link to nothing, a file and a folder are all reported as already
    // existing, so a caller can tell a taken name from other failures and try another.
    for (const char* name : {"linked.exe", "dangling.exe", "taken.exe", "folder.exe"}) {
        EXPECT_EQ(failure([&] { os.create_new_file(std::string("C:\\Temp\\") + name); })->first,
                  Reason::already_exists)
            << name;
    }
    EXPECT_EQ(read_host(root / "victim.txt"), "değerli");
    EXPECT_FALSE(fs::exists(root / "nowhere.txt"));
    EXPECT_EQ(read_host(temp / "taken.exe"), "eski");

    auto file = os.create_new_file("C:\\Temp\\new.exe");
    ASSERT_NE(file, nullptr);
    file->write("MZ");
    file->close();
    EXPECT_EQ(read_host(temp / "new.exe"), "MZ");
    // The parent folder is not made on the way; its absence is a failure.
    EXPECT_THROW(os.create_new_file("C:\\Missing\\new.exe"), PlatformError);

    // Removing a link removes the link, not its target.
    EXPECT_EQ(os.remove_file_or_link("C:\\Temp\\linked.exe"), platform::Removal::removed);
    EXPECT_EQ(read_host(root / "victim.txt"), "değerli");
}

TEST_F(PosixPlatformTest, StreamsRegularFilesOnlyWithoutBlocking) {
    // With a buffer of 65,536 bytes, 200,000 bytes take at least four reads: three full ones make
    // 196,608 and 3,392 remain. This exercises the joining of blocks and the final read of 0.
    write(root / "C" / "mods" / "a.pak", std::string(200000, 'x'));
    auto in = os.open_file_beneath("C:\\mods", "a.pak");
    std::string all;
    char buffer[65536];
    for (std::size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    EXPECT_EQ(all, std::string(200000, 'x'));

    // Opening a FIFO for reading normally waits for a writer, and there is none here. The time
    // bound at the end catches a long wait, and the test hangs if the wait never ends.
    ASSERT_EQ(::mkfifo((root / "C" / "mods" / "fifo.pak").c_str(), 0600), 0);
    fs::create_symlink(root / "C" / "mods" / "a.pak", root / "C" / "mods" / "link.pak");
    const auto start = std::chrono::steady_clock::now();
    for (const char* name : {"fifo.pak", "link.pak", "missing.pak", ""})
        EXPECT_THROW(os.open_file_beneath("C:\\mods", name), PlatformError) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(PosixPlatformTest, SettingsSaveRemovesStaleSiblingsAndNeverWritesThroughALink) {
    const fs::path folder = root / "C" / "Velmora";
    fs::create_directories(folder);
    // A process that has ended, and one that runs (this test's parent).
    const pid_t ended = ::fork();
    if (ended == 0) std::_Exit(0);
    ::waitpid(ended, nullptr, 0);
    // The parent's id is used because that process goes on running during the test and is not this
    // one.
    const std::string running = std::to_string(::getppid());
    write(folder / ("launcher_config.json.tmp-" + std::to_string(ended)), "{\"yarım");
    write(folder / ("launcher_config.json.tmp-" + running), "{\"yazılıyor");
    // A sibling of another file's save, which the clearing of this file's leftovers must not
    // touch.
    write(folder / "other.json.tmp-1", "başka");
    write(root / "victim.txt", "değerli");
    // A link at this process's own sibling name: only an earlier process
    // with the same id could have left it, so it goes, and is not followed.
    fs::create_symlink(root / "victim.txt", folder / ("launcher_config.json.tmp-" + std::to_string(::getpid())));

    // One call is to clear the stale siblings, write the new content and put it in place. The
    // checks below then look at the content, the link's target and the names left in the folder.
    os.replace_file_atomically("C:\\Velmora\\launcher_config.json", "{}");
    EXPECT_EQ(read_host(folder / "launcher_config.json"), "{}");
    EXPECT_EQ(read_host(root / "victim.txt"), "değerli");
    std::vector<std::string> names;
    // The order of a directory iteration is unspecified, so the names are sorted before they are
    // compared.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Three names remain: the saved file, the sibling of the process that still runs, and the
    // other file's sibling. The ended process's sibling and the planted link are gone, and no
    // temporary file of this save is left.
    EXPECT_EQ(names, (std::vector<std::string>{"launcher_config.json", "launcher_config.json.tmp-" + running,
                                               "other.json.tmp-1"}));
}

// --- host paths (a Linux desktop without a drive mapping) ---------------------

TEST_F(PosixPlatformTest, HostPathsGoToTheSystemAsTheyAre) {
    PosixPlatform host = PosixPlatform::with_host_paths();
    EXPECT_EQ(host.path_style(), core::PathStyle::posix);
    // The fixture's platform has a drive root and so expects Windows path text, which callers can
    // learn from the style.
    EXPECT_EQ(os.path_style(), core::PathStyle::windows);

    const fs::path game = root / "home" / "deck" / "Oyunlar" / "Şehir Otobüsü!";
    const std::string mods = (game / "TheBus" / "Content" / "Paks" / "~mods").string();
    EXPECT_NO_THROW(host.create_folders(mods));
    EXPECT_TRUE(fs::is_directory(mods));
    EXPECT_TRUE(host.is_directory(game.string()));

    // A backslash is part of a name, and a drive letter is nothing special.
    write(root / "a\\b.txt", "ters bölü");
    EXPECT_EQ(host.read_file((root / "a\\b.txt").string(), 100), "ters bölü");
    // If the backslash were turned into a slash, the file made above would be looked for here, in
    // a folder "a" that does not exist.
    EXPECT_FALSE(host.exists((root / "a" / "b.txt").string()));
    EXPECT_FALSE(host.exists("C:\\"));
    // The length of 1 keeps the NUL, which a plain literal would lose. Cut off there, the path
    // would be the existing root folder and the answer would wrongly be true.
    EXPECT_FALSE(host.exists(root.string() + std::string("\0", 1) + "x"));
    EXPECT_FALSE(host.exists(""));

    // Files are opened beneath a folder without a link at the file.
    write(root / "steamapps" / "appmanifest_491560.acf", "\"AppState\" {}");
    // The link leads to a regular file in the same folder, so what is refused is the link itself
    // and not where it goes.
    fs::create_symlink(root / "steamapps" / "appmanifest_491560.acf", root / "steamapps" / "link.acf");
    EXPECT_NO_THROW(host.open_file_beneath((root / "steamapps").string(), "appmanifest_491560.acf"));
    EXPECT_THROW(host.open_file_beneath((root / "steamapps").string(), "link.acf"), PlatformError);
}

}  // namespace
}  // namespace velmora::testing
