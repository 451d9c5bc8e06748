// The real Windows platform, run under Wine (scripts/windows/test-wine.sh):
// registry reads of values the test writes itself, drive roots (the harness
// links a folder as D: and says so in VELMORA_TEST_DRIVE_D), folders and
// files with non-ASCII names, process start with creation flags and a
// working folder, the shell hand-off, the file-system primitives the
// downloads build on, and another process's clean-up beside a download.
#include "launcher/update/temp_cleanup.hpp"
#include "platform/platform.hpp"

#include <windows.h>
// <windows.h> defines these as macros; the tests use the platform's names.
#undef DETACHED_PROCESS
#undef CREATE_NEW_PROCESS_GROUP
#undef CREATE_NO_WINDOW

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>

namespace velmora::testing {
namespace {

using platform::PlatformError;
using platform::ProcessRequest;
using platform::RegistryHive;

// Converts UTF-8 for the direct Win32 calls in these tests. The first call only measures, the
// second fills a buffer of exactly that length. The length is passed explicitly, so no terminator
// is counted: the 5 bytes of "Özü" become 3 wide characters. Empty text measures 0 and gives an
// empty string.
std::wstring widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// A new file holding `bytes`.
void write_new(platform::Platform& p, const std::string& path, std::string_view bytes) {
    // create_new_file refuses a path that is already taken, so calling this twice for one path
    // throws and ends the test. The close comes before returning so that the callers can read,
    // rename or delete the file without this handle in the way.
    auto out = p.create_new_file(path);
    out->write(bytes);
    out->close();
}

// The reason of the failure `action` ends in; nothing when it succeeds.
template <typename Action>
std::optional<PlatformError::Reason> failure(Action&& action) {
    // Only PlatformError is turned into a value; any other exception passes through and fails the
    // test. An action that succeeds gives nullopt, which no expected reason equals, so the
    // comparison at the caller fails too.
    try {
        action();
    } catch (const PlatformError& error) {
        return error.reason();
    }
    return std::nullopt;
}

// Waits up to a few seconds for a file that another process writes.
bool wait_for(platform::Platform& p, const std::string& path) {
    // 100 rounds of 100 ms: the wait gives up after about ten seconds.
    for (int i = 0; i < 100; ++i) {
        // cmd creates the target of a redirection before the command writes to it, so a file that
        // exists may still be empty. The extra pause covers that gap for callers that read the
        // content.
        if (p.exists(path)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the writer finish
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Gives each test a fresh Platform and a scratch folder with a blank and Turkish letters in its
// name, so every path built from it exercises quoting and UTF-8 conversion. The folder's name
// depends only on the process id, so tests run one after another in one process share it, and
// TearDown has to empty it before the next one starts. File objects that a test keeps as locals
// are destroyed, and their handles closed, before TearDown deletes.
class WindowsPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        native = platform::make_native_platform();
        scratch = native->temp_folder() + "\\velmora wine test " + std::to_string(GetCurrentProcessId()) +
                  " \xc3\x96z\xc3\xbc"  // "Özü"
                  "\xc5\x9f";           // "ş"
        // A fatal failure here makes GoogleTest skip the test body, yet TearDown still runs.
        ASSERT_NO_THROW(native->create_folders(scratch));
    }
    void TearDown() override {
        // The shell reads pFrom as a list of names ended by an empty one. The appended NUL ends
        // the list and the terminator of c_str() supplies the second; with just one, the shell
        // would read on past the string.
        const std::wstring folder = widen(scratch) + L'\0';  // double-terminated list
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = folder.c_str();
        // Without this flag set the deletion could open a confirmation or error window and wait
        // for an answer in an unattended run. The result is not checked, so a folder left behind
        // does not fail the test.
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }

    std::unique_ptr<platform::Platform> native;
    std::string scratch;
};

// ---- registry ---------------------------------------------------------------

class Registry : public WindowsPlatform {
protected:
    // The same key in two spellings: wide for the direct registry calls, UTF-8 for the Platform
    // under test. They must be changed together, or the reads would look where nothing was
    // written.
    static constexpr const wchar_t* key_w = L"Software\\Velmora Wine Test";
    static constexpr const char* key = "Software\\Velmora Wine Test";

    // The key is created, or opened if an earlier run left it. Write access is enough for this
    // handle, since the values are read back through the Platform and not through it.
    void SetUp() override {
        WindowsPlatform::SetUp();
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_w, 0, nullptr, 0, KEY_WRITE, nullptr, &hkey, nullptr),
                  ERROR_SUCCESS);
    }
    // The handle is closed first, then the key's contents go, then the key itself, because
    // RegDeleteKeyW refuses a key that still has subkeys. The results are ignored, so a key that
    // is already gone does no harm.
    void TearDown() override {
        RegCloseKey(hkey);
        RegDeleteTreeW(HKEY_CURRENT_USER, key_w);
        RegDeleteKeyW(HKEY_CURRENT_USER, key_w);
        WindowsPlatform::TearDown();
    }
    // The registry wants the size in bytes with the terminator included: "D:" is stored as (2 + 1)
    // * 2 = 6 bytes, and an empty text still as 2. ASSERT_EQ leaves only this helper on failure;
    // the calling test runs on.
    void set_text(const wchar_t* name, const std::wstring& data, DWORD type = REG_SZ) {
        ASSERT_EQ(RegSetValueExW(hkey, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    HKEY hkey{};
};

TEST_F(Registry, ReadsTextValuesAsUtf8AndNothingElse) {
    set_text(L"SteamPath", L"D:/Oyunlar/Steam \u00c7\u0131kt\u0131");  // "Çıktı"
    set_text(L"Expandable", L"%SystemRoot%\\Steam", REG_EXPAND_SZ);
    set_text(L"Empty", L"");
    // A number stored under the same key must read as nullopt, neither converted to text nor
    // thrown as an error.
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(hkey, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);

    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, key, "SteamPath"),
              "D:/Oyunlar/Steam \xc3\x87\xc4\xb1kt\xc4\xb1");
    // Both answers are accepted for REG_EXPAND_SZ: no value, or the stored text with %SystemRoot%
    // untouched. An expanded path would fail.
    const auto expandable = native->read_registry_string(RegistryHive::current_user, key, "Expandable");
    if (expandable) {  // text data may be served; it is never expanded
        EXPECT_EQ(*expandable, "%SystemRoot%\\Steam");
    }
    // An empty text is a value and differs from a missing one: "" here, nullopt for the absent
    // name and the absent key below.
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, key, "Empty"), "");
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, key, "Number"), std::nullopt);
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, key, "Missing"), std::nullopt);
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, "Software\\Velmora No Such Key", "SteamPath"),
              std::nullopt);
    // The fixture writes under the current user only, so finding the value here would mean that
    // the hive argument is ignored.
    EXPECT_EQ(native->read_registry_string(RegistryHive::local_machine, key, "SteamPath"), std::nullopt);
}

TEST_F(Registry, ReadsValuesTheHarnessWroteWithWineReg) {
    // test-wine.sh writes the Steam client's folder with `wine reg add`.
    const char* expected = std::getenv("VELMORA_TEST_STEAM_PATH");
    // The variable holds the text to expect, so without it there is nothing to compare with and
    // the test skips. The key read below is not the fixture's own, and TearDown leaves it in
    // place.
    if (expected == nullptr) {
        GTEST_SKIP() << "run through scripts/windows/test-wine.sh";
    }
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, "Software\\Valve\\Steam", "SteamPath"),
              expected);
}

// ---- drives, folders, files -------------------------------------------------

TEST_F(WindowsPlatform, SeesDriveRootsIncludingALinkedFolder) {
    EXPECT_TRUE(native->exists("C:\\"));
    EXPECT_TRUE(native->is_directory("C:\\"));
    // D: is checked only when the harness says it linked the folder; a run without it still covers
    // C: and the paths that must be absent.
    if (std::getenv("VELMORA_TEST_DRIVE_D") != nullptr) {
        EXPECT_TRUE(native->exists("D:\\"));
        EXPECT_TRUE(native->exists("D:\\velmora-drive-marker.txt"));
        EXPECT_TRUE(native->exists("d:\\VELMORA-DRIVE-MARKER.TXT"));  // names match without regard to case
    }
    // Absent things answer false and do not throw: a drive letter expected to be unmapped, an
    // empty path, and a path whose parent folder is missing too.
    EXPECT_FALSE(native->exists("Q:\\"));
    EXPECT_FALSE(native->exists(""));
    EXPECT_FALSE(native->exists("C:\\no such folder\\x"));
}

TEST_F(WindowsPlatform, CreatesNestedFoldersAndReportsWhatBlocksThem) {
    const std::string nested = scratch + "\\Velmora\\Mods \xc4\x9f\\~mods";  // "ğ"
    EXPECT_NO_THROW(native->create_folders(nested));
    EXPECT_TRUE(native->is_directory(nested));
    EXPECT_NO_THROW(native->create_folders(nested));  // existing folder is fine

    // A plain file stands where a parent folder is needed. The call has to throw, since returning
    // quietly would let a caller go on as if the folder were there. The message only has to be
    // non-empty, so its wording is left open.
    const std::string file = scratch + "\\plain.txt";
    write_new(*native, file, "x");
    try {
        native->create_folders(file + "\\sub");
        ADD_FAILURE() << "created a folder under a file";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
}

TEST_F(WindowsPlatform, WritesAndReadsFilesWithNonAsciiNames) {
    const std::string path = scratch + "\\launcher_config \xc3\xa7.json";
    // The CR LF pairs and doubled backslashes must come back byte for byte, which shows that
    // neither writing nor reading translates line ends. The prefix of 3 bytes is the brace, CR and
    // LF.
    write_new(*native, path, "{\r\n  \"custom_game_dir\": \"D:\\\\The Bus\"\r\n}");
    EXPECT_EQ(native->read_file(path, 1 << 20), "{\r\n  \"custom_game_dir\": \"D:\\\\The Bus\"\r\n}");
    EXPECT_EQ(native->read_file_prefix(path, 3), "{\r\n");
    // The target already exists here, so this covers replacement; the old, longer content must be
    // gone completely and not just overwritten at its start.
    native->replace_file_atomically(path, "{}");
    EXPECT_EQ(native->read_file(path, 1 << 20), "{}");
    EXPECT_EQ(native->remove_file_or_link(path), platform::Removal::removed);
    EXPECT_FALSE(native->exists(path));
    // Reading a removed file throws, so a caller can tell it from an empty file.
    EXPECT_THROW(native->read_file(path, 1 << 20), PlatformError);
}

// In a file's place: a named pipe whose server never writes, the NUL
// device, a folder; each is refused at once, before anything is read. A
// whole-file read refuses more than its limit; a prefix read takes the start.
TEST_F(WindowsPlatform, ReadingRefusesAnythingButAFileOnDiskAndMoreThanTheLimit) {
    // The process id keeps the pipe's name apart from that of another test run going on at the
    // same time.
    const std::string pipe = "\\\\.\\pipe\\velmora-read-test-" + std::to_string(GetCurrentProcessId());
    // The pipe is in blocking mode and nobody writes to it, so a reader that tried to take bytes
    // would hang instead of failing. The server handle stays open through the loop, because the
    // pipe's name disappears with its last instance and the refusal would then have another cause.
    HANDLE server = CreateNamedPipeW(widen(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                     4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::string& path : {pipe, std::string("NUL"), std::string("\\\\.\\NUL")}) {
        SCOPED_TRACE(path);
        try {
            (void)native->read_file(path, 1 << 20);
            ADD_FAILURE() << "read succeeded";
        } catch (const PlatformError& error) {
            // The whole message is compared, path included, so the path must be reported as it was
            // given: "NUL" and "\\.\NUL" name one device but give two different messages.
            EXPECT_EQ(std::string(error.what()), "Not a regular file: '" + path + "'");
        }
        EXPECT_THROW((void)native->read_file_prefix(path, 16), PlatformError);
    }
    CloseHandle(server);
    EXPECT_THROW((void)native->read_file(scratch, 1 << 20), PlatformError);

    // The limit is inclusive: 100 bytes pass with a limit of 100 and are refused with 99. The
    // refusal is an error and not a shortened result, while read_file_prefix takes 4 bytes of the
    // same file without complaint.
    const std::string file = scratch + "\\libraryfolders.vdf";
    native->replace_file_atomically(file, std::string(100, 'x'));
    EXPECT_EQ(native->read_file(file, 100), std::string(100, 'x'));
    try {
        (void)native->read_file(file, 99);
        ADD_FAILURE() << "read past the limit";
    } catch (const PlatformError& error) {
        // rfind with start position 0 can match only at the very beginning, so this tests the
        // message's prefix and leaves the system's text after it open.
        EXPECT_EQ(std::string(error.what()).rfind("[WinError 223] ", 0), 0u) << error.what();
    }
    EXPECT_EQ(native->read_file_prefix(file, 4), "xxxx");
}

// Folder listings, kinds, reads beneath a folder and removal, as the mod-file
// check and the temporary-folder clean-up use them.
TEST_F(WindowsPlatform, ListsReadsBeneathAndRemovesWithoutFollowingLinks) {
    const std::string mods = scratch + "\\~mods";
    ASSERT_NO_THROW(native->create_folders(mods + "\\Alt \xc5\x9f"));
    write_new(*native, mods + "\\Alt \xc5\x9f\\harita.pak", "harita verisi");
    write_new(*native, mods + "\\a.pak", "a");

    auto entries = native->list_folder(mods);
    // The order of a listing is not relied on, so it is sorted by bytes: 'A' comes before 'a',
    // which puts the folder first. The size of 2 also shows that "." and ".." are left out.
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Alt \xc5\x9f");
    EXPECT_EQ(entries[0].kind, platform::FileKind::folder);
    EXPECT_EQ(entries[1].name, "a.pak");
    EXPECT_EQ(entries[1].kind, platform::FileKind::file);
    // Asking for the kind of an absent path gives an answer, while listing it is an error, so
    // "missing" is never mistaken for an empty folder.
    EXPECT_EQ(native->file_kind(mods + "\\yok"), platform::FileKind::missing);
    EXPECT_THROW(native->list_folder(mods + "\\yok"), PlatformError);

    // Both separators are accepted in the relative path. "harita verisi" has 6 + 1 + 6 = 13 bytes;
    // the buffer of 64 is larger on purpose of the check, and is cut to the count that read
    // returns.
    for (const char* relative : {"Alt \xc5\x9f\\harita.pak", "Alt \xc5\x9f/harita.pak"}) {
        auto in = native->open_file_beneath(mods, relative);
        EXPECT_EQ(in->size(), 13u) << relative;
        std::string data(64, '\0');
        data.resize(in->read(data.data(), data.size()));
        EXPECT_EQ(data, "harita verisi") << relative;
    }
    // The first path leads back to a file that exists inside the folder and is refused all the
    // same, because of its parent step. The others are a folder, an absent file, a name with a
    // stream part after the colon, and an empty name.
    for (const char* refused : {"..\\~mods\\a.pak", "Alt \xc5\x9f", "yok.pak", "a.pak:akis", ""})
        EXPECT_THROW(native->open_file_beneath(mods, refused), PlatformError) << refused;

    // Removal of a file must not take a folder, not even with its content. Removing the same file
    // twice gives "removed" and then "missing", so a repeated clean-up is not an error.
    EXPECT_THROW(native->remove_file_or_link(mods + "\\Alt \xc5\x9f"), PlatformError);
    EXPECT_TRUE(native->is_directory(mods + "\\Alt \xc5\x9f"));
    EXPECT_EQ(native->remove_file_or_link(mods + "\\a.pak"), platform::Removal::removed);
    EXPECT_FALSE(native->exists(mods + "\\a.pak"));
    EXPECT_EQ(native->remove_file_or_link(mods + "\\a.pak"), platform::Removal::missing);
}

TEST_F(WindowsPlatform, GivesShortFormsOfExistingPathsOnly) {
    const std::string folder = scratch + "\\Velmora!Kurulum Klas\xc3\xb6r\xc3\xbc";  // "Velmora!Kurulum Klasörü"
    ASSERT_NO_THROW(native->create_folders(folder));
    const auto short_form = native->short_path(folder);
    ASSERT_TRUE(short_form);
    // The same folder, with an 8.3 last part.
    EXPECT_TRUE(native->is_directory(*short_form)) << *short_form;
    // An 8.3 name has at most 8 + 1 + 3 = 12 characters. Only the last part is measured, since the
    // folders above it may be in either form. The '!' of the long name must not show up in it.
    const std::string last = short_form->substr(short_form->find_last_of('\\') + 1);
    EXPECT_LE(last.size(), 12u) << *short_form;
    EXPECT_EQ(last.find('!'), std::string::npos) << *short_form;
    EXPECT_FALSE(native->short_path(folder + "\\absent.exe"));
}

TEST_F(WindowsPlatform, KnowsItsOwnProcessAndFolders) {
    EXPECT_EQ(native->process_id(), GetCurrentProcessId());
    const std::string exe = native->executable_path();
    EXPECT_TRUE(native->exists(exe)) << exe;
    EXPECT_NE(exe.find(".exe"), std::string::npos) << exe;
    EXPECT_TRUE(native->is_directory(native->temp_folder()));
    EXPECT_TRUE(native->is_directory(native->home_folder()));
    // Asserted, not merely expected, because the next line dereferences the value.
    ASSERT_TRUE(native->environment("APPDATA").has_value());
    EXPECT_TRUE(native->is_directory(*native->environment("APPDATA")));
    EXPECT_EQ(native->environment("VELMORA_NO_SUCH_VARIABLE"), std::nullopt);
    EXPECT_TRUE(native->set_app_user_model_id("velmora.launcher.desktop.v1"));
}

// What the support report tells of the machine: the Downloads known folder
// of the profile, the system's version with Wine's, the
// local time's offset (within a day); and the proxy choice for an address
// never fails, whatever the user's settings hold.
TEST_F(WindowsPlatform, TellsItsDownloadsFolderVersionAndTimeOffset) {
    const std::optional<std::string> downloads = native->downloads_folder();
    ASSERT_TRUE(downloads.has_value());
    EXPECT_NE(downloads->find("Downloads"), std::string::npos) << *downloads;
    const std::string version = native->os_version();
    EXPECT_EQ(version.rfind("Windows ", 0), 0u) << version;
    EXPECT_NE(version.find("Wine "), std::string::npos) << version;
    const auto offset = native->utc_offset(std::chrono::system_clock::now());
    EXPECT_LT(std::chrono::abs(offset), std::chrono::hours(24));
    // The result depends on the user's settings, so only a rule is checked: if the kind is proxy,
    // the address must not be empty. Any other kind passes.
    const platform::ProxyChoice choice = native->proxy_for_url("https://velmora.com.tr/api/launcher/version");
    EXPECT_TRUE(choice.kind != platform::ProxyChoice::Kind::proxy || !choice.address.empty());
}

// ---- processes and the shell --------------------------------------------------

// A script that writes its working folder into `marker_name` beside itself.
// cmd reads a script's bytes in the console code page, so the script names
// its own folder through %~dp0 and holds no path text of its own.
std::string write_marker_script(platform::Platform& p, const std::string& folder, const std::string& marker_name) {
    // The script's name has a blank, so whoever starts it has to quote the path. In the script, cd
    // without an argument prints the current folder, and %~dp0 ends in a backslash, so the marker
    // name follows it directly, as in "%~dp0started.txt".
    const std::string script = folder + "\\write marker.bat";
    write_new(p, script, "@echo off\r\ncd > \"%~dp0" + marker_name + "\"\r\n");
    return script;
}

TEST_F(WindowsPlatform, StartsADetachedProcessInItsWorkingFolder) {
    const std::string marker = scratch + "\\started.txt";
    const std::string script = write_marker_script(*native, scratch, "started.txt");
    // The working folder differs from the script's folder. The marker therefore appears beside the
    // script whatever the working folder is, and its content tells which one the process was
    // given.
    const std::string work = scratch + "\\work folder";
    ASSERT_NO_THROW(native->create_folders(work));

    ProcessRequest request;
    request.application = "C:\\windows\\system32\\cmd.exe";
    request.arguments = {"/c", script};
    request.working_folder = work;
    request.creation_flags = platform::DETACHED_PROCESS | platform::CREATE_NO_WINDOW;
    native->start_process(request);

    ASSERT_TRUE(wait_for(*native, marker));
    const std::string cd = native->read_file(marker, 1 << 20);
    // Only the ASCII end of the path is compared: cmd writes in its console code page, so the
    // Turkish letters of the scratch folder need not arrive as UTF-8.
    EXPECT_NE(cd.find("work folder"), std::string::npos) << cd;
}

TEST_F(WindowsPlatform, ReportsAProgramThatCannotStart) {
    ProcessRequest request;
    request.application = scratch + "\\no such program.exe";
    // The failure has to surface from the call itself, as the caller has nothing else to learn it
    // from.
    EXPECT_THROW(native->start_process(request), PlatformError);
}

TEST_F(WindowsPlatform, HandsAFileToItsRegisteredHandler) {
    const std::string marker = scratch + "\\opened.txt";
    const std::string script = write_marker_script(*native, scratch, "opened.txt");
    // The handler of a .bat file runs it, so the marker proves that the hand-off worked. It runs
    // in a process of its own, hence the wait.
    native->open_with_shell(script);
    EXPECT_TRUE(wait_for(*native, marker));
}

TEST_F(WindowsPlatform, ReportsAnAddressWithoutHandler) {
    EXPECT_THROW(native->open_with_shell(scratch + "\\missing file.velmora-none"), PlatformError);
}

// ---- exclusive creation, streamed reading, the settings save -----------------

// Starts `cmd.exe /c <command>`; the caller closes or ends it.
PROCESS_INFORMATION start_cmd(const std::wstring& command) {
    // CreateProcessW may modify the command line it is given, so it gets a writable string and not
    // a literal.
    std::wstring line = L"C:\\windows\\system32\\cmd.exe /c " + command;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A function that returns a value cannot use the ASSERT macros. If the start fails, the test
    // is marked as failed and the caller gets zeroed handles.
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, platform::CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &process));
    return process;
}

TEST_F(WindowsPlatform, CreatesNewFilesOnlyAndNeverThroughALink) {
    const std::string taken = scratch + "\\Velmora_Launcher_update_1.exe";
    write_new(*native, taken, "eski");
    ASSERT_NO_THROW(native->create_folders(scratch + "\\folder.exe"));
    // A file and a folder in the way give the same reason, so a caller can react to either by
    // trying another name. The content check after them shows that the refused attempt did not
    // truncate the file.
    EXPECT_EQ(failure([&] { native->create_new_file(taken); }), PlatformError::Reason::already_exists);
    EXPECT_EQ(failure([&] { native->create_new_file(scratch + "\\folder.exe"); }),
              PlatformError::Reason::already_exists);
    EXPECT_EQ(native->read_file(taken, 1024), "eski");

    auto fresh = native->create_new_file(scratch + "\\Velmora_Launcher_update_1_1.exe");
    ASSERT_NE(fresh, nullptr);
    fresh->write("MZ");
    fresh->close();
    EXPECT_EQ(native->read_file(scratch + "\\Velmora_Launcher_update_1_1.exe", 1024), "MZ");
    // The parent folder is not created along the way; callers have to do that first.
    EXPECT_THROW(native->create_new_file(scratch + "\\missing\\x.exe"), PlatformError);

    const std::string victim = scratch + "\\victim.txt";
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the 'e' of "erli" would become part of \x9f.
    write_new(*native, victim, "de\xc4\x9f" "erli");
    const std::string link = scratch + "\\linked.exe";
    // The link checks come last, since a system without links skips the rest of the test here,
    // after the checks above have already run.
    if (!CreateSymbolicLinkW(widen(link).c_str(), widen(victim).c_str(), 0)) {
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    }
    // Some Windows layers answer success and make no link at all.
    const DWORD made = GetFileAttributesW(widen(link).c_str());
    if (made == INVALID_FILE_ATTRIBUTES || (made & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "symbolic links are not made here";
    // The link itself counts as the existing name. Following it would have opened the victim for
    // writing, so its unchanged content is checked at the end as well.
    EXPECT_EQ(failure([&] { native->create_new_file(link); }), PlatformError::Reason::already_exists);
    EXPECT_THROW(native->open_file_beneath(scratch, "linked.exe"), PlatformError);
    EXPECT_EQ(native->read_file(victim, 1024), "de\xc4\x9f" "erli");
}

TEST_F(WindowsPlatform, StreamsRegularFilesOnly) {
    const std::string path = scratch + "\\mod \xc5\x9f.pak";
    write_new(*native, path, std::string(200000, 'x'));
    auto in = native->open_file_beneath(scratch, "mod \xc5\x9f.pak");
    std::string all;
    char buffer[65536];
    // A read may return less than the buffer holds, and only 0 means the end. With full reads,
    // 200,000 bytes take three of 65,536 and one of 3,392, so the loop crosses several buffers.
    for (std::size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    EXPECT_EQ(all, std::string(200000, 'x'));
    ASSERT_NO_THROW(native->create_folders(scratch + "\\klas\xc3\xb6r.pak"));
    EXPECT_THROW(native->open_file_beneath(scratch, "klas\xc3\xb6r.pak"), PlatformError);
    EXPECT_THROW(native->open_file_beneath(scratch, "missing.pak"), PlatformError);
}

TEST_F(WindowsPlatform, SettingsSaveRemovesSiblingsOfEndedProcessesOnly) {
    // Two real processes supply the ids: one that has exited by the time of the save, and one that
    // ping keeps alive for about half a minute, well past the checks.
    PROCESS_INFORMATION ended = start_cmd(L"exit 0");
    WaitForSingleObject(ended.hProcess, 10000);
    PROCESS_INFORMATION running = start_cmd(L"ping -n 30 127.0.0.1");
    const std::string file = scratch + "\\launcher_config.json";
    // The id of the writing process is the suffix of the temporary sibling, as in
    // launcher_config.json.tmp-1234, and the save judges by it whether the sibling is still in
    // use.
    const std::string stale = file + ".tmp-" + std::to_string(ended.dwProcessId);
    const std::string live = file + ".tmp-" + std::to_string(running.dwProcessId);
    const std::string own = file + ".tmp-" + std::to_string(GetCurrentProcessId());
    // Windows keeps a process object, and its id, as long as a handle to it is open. Both handles
    // must be closed before the save, or the ended process could still be found by its id.
    CloseHandle(ended.hThread);
    CloseHandle(ended.hProcess);  // its id is free from here on
    write_new(*native, stale, "{\"yar");
    write_new(*native, live, "{\"yaz");
    write_new(*native, own, "{\"eski");

    native->replace_file_atomically(file, "{}");
    EXPECT_EQ(native->read_file(file, 1024), "{}");
    EXPECT_FALSE(native->exists(stale));
    // The file with this process's own id must be gone too, although that process is running: the
    // save uses that name itself, and a leftover must not block it.
    EXPECT_FALSE(native->exists(own));
    EXPECT_TRUE(native->exists(live));

    // Ended only now, because the check of the live sibling needs the process running during the
    // save.
    TerminateProcess(running.hProcess, 0);
    CloseHandle(running.hThread);
    CloseHandle(running.hProcess);
}


// ---- the primitives the downloads build on ---------------------------------------

TEST_F(WindowsPlatform, RenamesOverATargetOnTheSameVolume) {
    const std::string part = scratch + "\\yeni \xc5\x9f.part";
    const std::string target = scratch + "\\Velmora_Launcher.exe";
    write_new(*native, part, "yeni");
    write_new(*native, target, "eski");
    native->rename_replacing(part, target);
    EXPECT_EQ(native->read_file(target, 1024), "yeni");
    EXPECT_FALSE(native->exists(part));
    ASSERT_NO_THROW(native->create_folders(scratch + "\\klas\xc3\xb6r"));
    // The first rename moved the part file away, so it is written again; otherwise the next call
    // would fail for want of a source and say nothing about the folder in the target's place.
    write_new(*native, part, "b");
    EXPECT_THROW(native->rename_replacing(part, scratch + "\\klas\xc3\xb6r"), PlatformError);
    EXPECT_THROW(native->rename_replacing(scratch + "\\yok.part", target), PlatformError);
    // Neither failed rename may have touched the target, which still holds the bytes of the one
    // that succeeded.
    EXPECT_EQ(native->read_file(target, 1024), "yeni");
}

TEST_F(WindowsPlatform, TellsFreeSpaceAndRemovesOnlyEmptyFolders) {
    EXPECT_GT(native->free_space(scratch), 0u);
    EXPECT_THROW(native->free_space(scratch + "\\yok"), PlatformError);

    ASSERT_NO_THROW(native->create_folders(scratch + "\\bo\xc5\x9f"));
    // This folder holds nothing but an empty subfolder, and that already counts as not empty. The
    // check after the refusal shows that nothing below it was removed.
    ASSERT_NO_THROW(native->create_folders(scratch + "\\dolu\\alt"));
    EXPECT_EQ(native->remove_empty_folder(scratch + "\\bo\xc5\x9f"), platform::Removal::removed);
    EXPECT_EQ(native->remove_empty_folder(scratch + "\\bo\xc5\x9f"), platform::Removal::missing);
    EXPECT_THROW(native->remove_empty_folder(scratch + "\\dolu"), PlatformError);
    EXPECT_TRUE(native->is_directory(scratch + "\\dolu\\alt"));
    write_new(*native, scratch + "\\dosya", "x");
    EXPECT_THROW(native->remove_empty_folder(scratch + "\\dosya"), PlatformError);
}

TEST_F(WindowsPlatform, CreatesFoldersAndAppendsBeneathAFolder) {
    // One call creates all three levels and takes both separators. The literal is split before
    // "ehir" because the 'e' would otherwise be read as a hex digit of the escape.
    native->create_folder_beneath(scratch, "Kestrava\\Doku Klas\xc3\xb6r\xc3\xbc/\xc5\x9f" "ehir");
    EXPECT_TRUE(native->is_directory(scratch + "\\Kestrava\\Doku Klas\xc3\xb6r\xc3\xbc\\\xc5\x9f" "ehir"));
    native->create_folder_beneath(scratch, "Kestrava");  // existing folders are fine
    write_new(*native, scratch + "\\dosya", "x");
    // In order: a file in a folder's place, a step to the parent, a device name, and an empty
    // path.
    for (const char* refused : {"dosya\\alt", "..\\d\xc4\xb1\xc5\x9f" "ar\xc4\xb1", "NUL", ""})
        EXPECT_THROW(native->create_folder_beneath(scratch, refused), PlatformError) << refused;

    write_new(*native, scratch + "\\Kestrava\\harita.pak.part", "ilk yar\xc4\xb1");
    platform::AppendedFile appended = native->open_for_append_beneath(scratch, "Kestrava\\harita.pak.part");
    // The size is in bytes at the moment of opening: "ilk yarı" is 8 letters and blanks, but the
    // last letter takes two bytes, which makes 9. The write that follows must land after them.
    EXPECT_EQ(appended.size, 9u);
    appended.file->write(", ikinci");
    appended.file->close();
    EXPECT_EQ(native->read_file(scratch + "\\Kestrava\\harita.pak.part", 1024), "ilk yar\xc4\xb1, ikinci");
    // Appending creates nothing: an absent file is refused like a folder or a parent step.
    for (const char* refused : {"Kestrava", "yok.part", "..\\dosya"})
        EXPECT_THROW(native->open_for_append_beneath(scratch, refused), PlatformError) << refused;
}

TEST_F(WindowsPlatform, AnOpenFilesLockIsSeenUntilItCloses) {
    const std::string path = scratch + "\\Velmora_Launcher_update_1765800000.exe";
    auto file = native->create_new_file(path);
    // An open handle alone does not count as a lock; only lock_exclusively does. The lock then
    // lasts until close, without a separate call to release it.
    EXPECT_FALSE(native->is_locked(path));
    file->lock_exclusively();
    file->write(std::string(100000, 'x'));
    EXPECT_TRUE(native->is_locked(path));
    EXPECT_TRUE(native->is_locked(path));  // testing leaves it held
    // The lock covers no data: the file reads while it is held.
    EXPECT_EQ(native->read_file_prefix(path, 4), "xxxx");
    file->close();
    EXPECT_FALSE(native->is_locked(path));
    // A missing file and a folder answer false instead of throwing, so false does not mean that
    // the file exists.
    EXPECT_FALSE(native->is_locked(scratch + "\\yok.exe"));
    EXPECT_FALSE(native->is_locked(scratch));
}


// ---- the clean-up of another launcher -------------------------------------------

// Run only as the child of the test below: the clean-up, with the temporary
// folder that TMP names, its counts written to the file VELMORA_CLEANUP_RESULT names.
TEST(CleanUpInAnotherProcess, DISABLED_Runs) {
    // The DISABLED_ prefix keeps this out of a normal run. It uses no fixture, so the child makes
    // no scratch folder of its own and works only in the folders its parent prepared.
    const auto native = platform::make_native_platform();
    const auto result = launcher::clean_temporary_files(*native);
    const auto report = native->environment("VELMORA_CLEANUP_RESULT");
    ASSERT_TRUE(report);
    // The parent compares this text literally, so its wording must change in both places together.
    write_new(*native, *report,
              "removed " + std::to_string(result.removed) + ", refused " + std::to_string(result.refused));
}

// A second launcher's clean-up leaves alone the file a first one is
// downloading (its open handle holds the lock), and counts it nowhere.
TEST_F(WindowsPlatform, AnotherProcessesCleanUpLeavesARunningDownloadAlone) {
    const std::string temp = scratch + "\\Temp";
    ASSERT_NO_THROW(native->create_folders(temp));
    // This file is closed again at once and nobody holds a lock on it, so it stands for a download
    // left behind. The next one has the same form of name and differs in being open and locked.
    write_new(*native, temp + "\\Velmora_Launcher_update_1765800000.exe", "MZ eski");
    const std::string running_path = temp + "\\Velmora_Launcher_update_1765800001.exe";
    auto running = native->create_new_file(running_path);
    running->lock_exclusively();
    running->write("MZ yar\xc4\xb1m");

    const std::string report = scratch + "\\cleanup.txt";
    // CreateProcessW gets no environment block below, so the child inherits this process's
    // variables. They have to be set before the start.
    SetEnvironmentVariableW(L"TMP", widen(temp).c_str());
    SetEnvironmentVariableW(L"VELMORA_CLEANUP_RESULT", widen(report).c_str());
    // The child is this same test program; the filter narrows it to the one disabled test, so it
    // cannot start further children.
    std::wstring line = L"\"" + widen(native->executable_path()) +
                        L"\" --gtest_also_run_disabled_tests --gtest_filter=CleanUpInAnotherProcess.DISABLED_Runs";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, platform::CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &child);
    // A null value deletes the variable in this process; the child already has its copy. This
    // comes before the assertion, which may leave the test, so that the temporary folder of later
    // tests does not lie inside this scratch folder.
    SetEnvironmentVariableW(L"TMP", nullptr);
    SetEnvironmentVariableW(L"VELMORA_CLEANUP_RESULT", nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    // Starts as a failure, so a status that cannot be read does not pass for success. A child
    // still running after the 60 seconds gives a non-zero status as well.
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(status, 0u);

    // Of the two files only the abandoned one is counted; the locked one appears neither as
    // removed nor as refused.
    EXPECT_EQ(native->read_file(report, 1024), "removed 1, refused 0");
    EXPECT_FALSE(native->exists(temp + "\\Velmora_Launcher_update_1765800000.exe"));
    // Writing goes on through the handle opened before the child ran. Reading both halves back
    // under the same path shows that the file was neither replaced nor cut short in between.
    running->write(" ve devam\xc4\xb1");  // the download goes on into its own file
    running->close();
    EXPECT_EQ(native->read_file(running_path, 1024), "MZ yar\xc4\xb1m ve devam\xc4\xb1");
}

}  // namespace
}  // namespace velmora::testing
