// The real Windows platform, run under Wine (scripts/windows/test-wine.sh):
// registry reads of values the test writes itself, drive roots (the harness
// links a folder as D: and says so in VELMORA_TEST_DRIVE_D), folders and
// files with non-ASCII names, process start with creation flags and a
// working folder, and the shell hand-off.
#include "platform/platform.hpp"

#include <windows.h>
// <windows.h> defines these as macros; the tests use the platform's names.
#undef DETACHED_PROCESS
#undef CREATE_NEW_PROCESS_GROUP
#undef CREATE_NO_WINDOW

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace velmora::testing {
namespace {

using platform::FolderResult;
using platform::PlatformError;
using platform::ProcessRequest;
using platform::RegistryHive;

std::wstring widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Waits up to a few seconds for a file that another process writes.
bool wait_for(platform::Platform& p, const std::string& path) {
    for (int i = 0; i < 100; ++i) {
        if (p.exists(path)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the writer finish
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class WindowsPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        native = platform::make_native_platform();
        scratch = native->temp_folder() + "\\velmora wine test " + std::to_string(GetCurrentProcessId()) +
                  " \xc3\x96z\xc3\xbc"  // "Özü"
                  "\xc5\x9f";           // "ş"
        ASSERT_TRUE(native->create_folders(scratch).ok());
    }
    void TearDown() override {
        const std::wstring folder = widen(scratch) + L'\0';  // double-terminated list
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = folder.c_str();
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }

    std::unique_ptr<platform::Platform> native;
    std::string scratch;
};

// ---- registry ---------------------------------------------------------------

class Registry : public WindowsPlatform {
protected:
    static constexpr const wchar_t* key_w = L"Software\\Velmora Wine Test";
    static constexpr const char* key = "Software\\Velmora Wine Test";

    void SetUp() override {
        WindowsPlatform::SetUp();
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_w, 0, nullptr, 0, KEY_WRITE, nullptr, &hkey, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(hkey);
        RegDeleteTreeW(HKEY_CURRENT_USER, key_w);
        RegDeleteKeyW(HKEY_CURRENT_USER, key_w);
        WindowsPlatform::TearDown();
    }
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
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(hkey, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);

    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, key, "SteamPath"),
              "D:/Oyunlar/Steam \xc3\x87\xc4\xb1kt\xc4\xb1");
    const auto expandable = native->read_registry_string(RegistryHive::current_user, key, "Expandable");
    if (expandable) {  // text data may be served; it is never expanded
        EXPECT_EQ(*expandable, "%SystemRoot%\\Steam");
    }
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, key, "Empty"), "");
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, key, "Number"), std::nullopt);
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, key, "Missing"), std::nullopt);
    EXPECT_EQ(native->read_registry_string(RegistryHive::current_user, "Software\\Velmora No Such Key", "SteamPath"),
              std::nullopt);
    EXPECT_EQ(native->read_registry_string(RegistryHive::local_machine, key, "SteamPath"), std::nullopt);
}

TEST_F(Registry, ReadsValuesTheHarnessWroteWithWineReg) {
    // test-wine.sh writes the Steam client's folder with `wine reg add`.
    const char* expected = std::getenv("VELMORA_TEST_STEAM_PATH");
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
    if (std::getenv("VELMORA_TEST_DRIVE_D") != nullptr) {
        EXPECT_TRUE(native->exists("D:\\"));
        EXPECT_TRUE(native->exists("D:\\velmora-drive-marker.txt"));
        EXPECT_TRUE(native->exists("d:\\VELMORA-DRIVE-MARKER.TXT"));  // names match without regard to case
    }
    EXPECT_FALSE(native->exists("Q:\\"));
    EXPECT_FALSE(native->exists(""));
    EXPECT_FALSE(native->exists("C:\\no such folder\\x"));
}

TEST_F(WindowsPlatform, CreatesNestedFoldersAndReportsWhatBlocksThem) {
    const std::string nested = scratch + "\\Velmora\\Mods \xc4\x9f\\~mods";  // "ğ"
    EXPECT_TRUE(native->create_folders(nested).ok());
    EXPECT_TRUE(native->is_directory(nested));
    EXPECT_TRUE(native->create_folders(nested).ok());  // existing folder is fine

    const std::string file = scratch + "\\plain.txt";
    native->create_file(file)->write("x");
    const FolderResult under_file = native->create_folders(file + "\\sub");
    EXPECT_FALSE(under_file.ok());
    EXPECT_FALSE(under_file.message.empty());
}

TEST_F(WindowsPlatform, WritesAndReadsFilesWithNonAsciiNames) {
    const std::string path = scratch + "\\launcher_config \xc3\xa7.json";
    {
        auto out = native->create_file(path);
        out->write("{\r\n  \"custom_game_dir\": \"D:\\\\The Bus\"\r\n}");
        out->close();
    }
    EXPECT_EQ(native->read_file(path), "{\r\n  \"custom_game_dir\": \"D:\\\\The Bus\"\r\n}");
    EXPECT_EQ(native->read_file_prefix(path, 3), "{\r\n");
    native->replace_file_atomically(path, "{}");
    EXPECT_EQ(native->read_file(path), "{}");
    EXPECT_TRUE(native->remove_file(path));
    EXPECT_FALSE(native->exists(path));
    EXPECT_THROW(native->read_file(path), PlatformError);
}

TEST_F(WindowsPlatform, GivesShortFormsOfExistingPathsOnly) {
    const std::string folder = scratch + "\\Velmora!Kurulum Klas\xc3\xb6r\xc3\xbc";  // "Velmora!Kurulum Klasörü"
    ASSERT_TRUE(native->create_folders(folder).ok());
    const auto short_form = native->short_path(folder);
    ASSERT_TRUE(short_form);
    // The same folder, with an 8.3 last part.
    EXPECT_TRUE(native->is_directory(*short_form)) << *short_form;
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
    ASSERT_TRUE(native->environment("APPDATA").has_value());
    EXPECT_TRUE(native->is_directory(*native->environment("APPDATA")));
    EXPECT_EQ(native->environment("VELMORA_NO_SUCH_VARIABLE"), std::nullopt);
    EXPECT_TRUE(native->set_app_user_model_id("velmora.launcher.desktop.v1"));
}

// ---- processes and the shell --------------------------------------------------

// A script that writes its working folder into `marker_name` beside itself.
// cmd reads a script's bytes in the console code page, so the script names
// its own folder through %~dp0 and holds no path text of its own.
std::string write_marker_script(platform::Platform& p, const std::string& folder, const std::string& marker_name) {
    const std::string script = folder + "\\write marker.bat";
    auto out = p.create_file(script);
    out->write("@echo off\r\ncd > \"%~dp0" + marker_name + "\"\r\n");
    out->close();
    return script;
}

TEST_F(WindowsPlatform, StartsADetachedProcessInItsWorkingFolder) {
    const std::string marker = scratch + "\\started.txt";
    const std::string script = write_marker_script(*native, scratch, "started.txt");
    const std::string work = scratch + "\\work folder";
    ASSERT_TRUE(native->create_folders(work).ok());

    ProcessRequest request;
    request.application = "C:\\windows\\system32\\cmd.exe";
    request.arguments = {"/c", script};
    request.working_folder = work;
    request.creation_flags = platform::DETACHED_PROCESS | platform::CREATE_NO_WINDOW;
    native->start_process(request);

    ASSERT_TRUE(wait_for(*native, marker));
    const std::string cd = native->read_file(marker);
    EXPECT_NE(cd.find("work folder"), std::string::npos) << cd;
}

TEST_F(WindowsPlatform, ReportsAProgramThatCannotStart) {
    ProcessRequest request;
    request.application = scratch + "\\no such program.exe";
    EXPECT_THROW(native->start_process(request), PlatformError);
}

TEST_F(WindowsPlatform, HandsAFileToItsRegisteredHandler) {
    const std::string marker = scratch + "\\opened.txt";
    const std::string script = write_marker_script(*native, scratch, "opened.txt");
    native->open_with_shell(script);
    EXPECT_TRUE(wait_for(*native, marker));
}

TEST_F(WindowsPlatform, ReportsAnAddressWithoutHandler) {
    EXPECT_THROW(native->open_with_shell(scratch + "\\missing file.velmora-none"), PlatformError);
}

}  // namespace
}  // namespace velmora::testing
