// Paths the replacement script cannot carry (a letter outside code page
// 1254, '!' or '%'): their short forms, the download folder, and the script
// apply_update_and_restart writes with them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "launcher/update/auto_updater.hpp"
#include "launcher/update/replacement_script.hpp"
#include "launcher/update/script_paths.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using launcher::carried_by_script;
using launcher::script_form;

const std::string CYRILLIC_TEMP = "C:\\Users\\\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0\\AppData\\Local\\Temp";  // Анна
const std::string SHORT_TEMP = "C:\\Users\\D0C4~1\\AppData\\Local\\Temp";
const std::string BANG_FOLDER = "C:\\Program Files\\Velmora!Test";
const std::string BANG_EXE = BANG_FOLDER + "\\Velmora_Launcher.exe";
const std::string SHORT_FOLDER = "C:\\PROGRA~1\\VELMOR~1";

TEST(ScriptPaths, CarriesWhatCodePage1254HoldsWithoutBangOrPercent) {
    const struct {
        std::string path;
        bool carried;
    } cases[] = {
        {"C:\\Program Files (x86)\\Velmora Launcher\\Velmora_Launcher.exe", true},
        {"D:\\Oyunlar\\Şükrü Güneş\\İçerik & Co\\a.exe", true},
        {"C:\\Users\\José\\x.exe", true},
        {CYRILLIC_TEMP, false},
        {"C:\\Users\\\xCE\xA3\xCF\x80\xCF\x8D\xCF\x81\xCE\xBF\xCF\x82\\x.exe", false},  // Greek
        {"C:\\Games\\\xF0\x9F\x9A\x8C\\x.exe", false},                                  // an emoji
        {BANG_EXE, false},
        {"C:\\100%\\x.exe", false},
        {"C:\\bad\xC3\\x.exe", false},  // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(carried_by_script(c.path), c.carried) << c.path;
}

TEST(ScriptPaths, UsesTheShortFormOnlyWhenItIsPlainAscii) {
    MemoryPlatform platform;
    platform.add_folder(CYRILLIC_TEMP);
    platform.add_file(CYRILLIC_TEMP + "\\Velmora_Launcher_update_1.exe", "MZ");
    platform.add_file(BANG_EXE, "MZ");

    // Carried paths stay as they are, whatever short form they have.
    platform.set_short_path("C:\\Program Files", "C:\\PROGRA~1");
    EXPECT_EQ(script_form(platform, "C:\\Program Files"), "C:\\Program Files");

    // No short names on the volume: nothing carries these.
    EXPECT_FALSE(script_form(platform, CYRILLIC_TEMP + "\\Velmora_Launcher_update_1.exe"));
    EXPECT_FALSE(script_form(platform, BANG_EXE));

    // A short form of a folder serves the files in it, existing or not.
    platform.set_short_path("C:\\Users\\\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "C:\\Users\\D0C4~1");
    EXPECT_EQ(script_form(platform, CYRILLIC_TEMP + "\\Velmora_Launcher_update_1.exe"),
              SHORT_TEMP + "\\Velmora_Launcher_update_1.exe");
    platform.set_short_path(BANG_FOLDER, SHORT_FOLDER);
    EXPECT_EQ(script_form(platform, BANG_EXE + ".old"), SHORT_FOLDER + "\\Velmora_Launcher.exe.old");
    // The file keeps its name under the folder's short form: its own short
    // name would be gone once the script moves it to the backup.
    platform.set_short_path(BANG_EXE, SHORT_FOLDER + "\\VELMOR~1.EXE");
    EXPECT_EQ(script_form(platform, BANG_EXE), SHORT_FOLDER + "\\Velmora_Launcher.exe");
    // A name the script cannot carry: the file's own short form.
    const std::string bang_name = BANG_FOLDER + "\\Yeni!.exe";
    platform.add_file(bang_name, "MZ");
    platform.set_short_path(bang_name, SHORT_FOLDER + "\\YENI~1.EXE");
    EXPECT_EQ(script_form(platform, bang_name), SHORT_FOLDER + "\\YENI~1.EXE");

    // A short form that is not plain ASCII, or holds '!', is no use.
    platform.set_short_path(bang_name, "C:\\Program Files\\Velmora!Test\\V!.EXE");
    EXPECT_FALSE(script_form(platform, bang_name));
    platform.set_short_path(BANG_FOLDER, "C:\\PROGRA~1\\\xC3\x87~1");
    platform.set_short_path(BANG_EXE, "C:\\PROGRA~1\\\xC3\x87~1\\VELMOR~1.EXE");
    EXPECT_FALSE(script_form(platform, BANG_EXE));
}

class InstallPath : public ::testing::Test {
protected:
    InstallPath() {
        platform.temp = CYRILLIC_TEMP;
        platform.add_folder(platform.temp);
        platform.executable = BANG_EXE;
        platform.add_file(platform.executable, "MZ old");
        platform.add_file(new_exe, "MZ new");
        config.site_url = "http://127.0.0.1:9";
    }
    // Made once the platform is set up: it takes the executable's path then.
    launcher::AutoUpdater updater() {
        return launcher::AutoUpdater(platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", true);
    }
    // The one script written to the temporary folder.
    std::optional<std::string> script() const {
        if (platform.started_processes.size() != 1) return std::nullopt;
        return platform.file(platform.started_processes.front().arguments.at(1));
    }

    MemoryPlatform platform;
    launcher::BackendConfig config;
    TextSink out;
    const std::string new_exe = CYRILLIC_TEMP + "\\Velmora_Launcher_update_5.exe";
};

TEST_F(InstallPath, TheScriptNamesEveryPathByItsShortForm) {
    platform.set_short_path("C:\\Users\\\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "C:\\Users\\D0C4~1");
    platform.set_short_path(BANG_FOLDER, SHORT_FOLDER);
    platform.set_short_path(BANG_EXE, SHORT_FOLDER + "\\VELMOR~1.EXE");
    EXPECT_THROW(updater().apply_update_and_restart(new_exe, "v1.2.0", out), ProcessExited);
    launcher::ReplacementScript expected;
    expected.process_id = 4242;
    expected.target_exe = SHORT_FOLDER + "\\Velmora_Launcher.exe";
    expected.new_exe = SHORT_TEMP + "\\Velmora_Launcher_update_5.exe";
    expected.backup_exe = SHORT_FOLDER + "\\Velmora_Launcher.exe.old";
    expected.new_version = "v1.2.0";
    // The markers beside the script, in the temporary folder's short form.
    const std::string script_path = platform.started_processes.at(0).arguments.at(1);
    const std::string stem = SHORT_TEMP + script_path.substr(CYRILLIC_TEMP.size(), script_path.size() - CYRILLIC_TEMP.size() - 4);
    expected.health_marker = stem + ".ok";
    expected.failure_marker = stem + ".failed";
    EXPECT_EQ(script(), launcher::replacement_script_bytes(expected));
    EXPECT_EQ(out.str(), "");
}

TEST_F(InstallPath, APathNoFormCarriesKeepsTheLauncherRunning) {
    platform.set_short_path("C:\\Users\\\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "C:\\Users\\D0C4~1");
    // The install folder has no short form.
    EXPECT_FALSE(updater().apply_update_and_restart(new_exe, "v1.2.0", out));
    EXPECT_EQ(out.str(), "Updater script başlatılamadı: the path cannot be written into the script: " + BANG_EXE + "\n");
    EXPECT_TRUE(platform.started_processes.empty());
}

TEST_F(InstallPath, DownloadsBesideTheExecutableWhenTheTemporaryFolderCannotBeCarried) {
    // Without short names the Cyrillic temporary folder cannot be named in
    // the script; the install folder can, through its short form.
    platform.set_short_path(BANG_FOLDER, SHORT_FOLDER);
    const std::string folder = BANG_FOLDER + "\\Velmora_Launcher_update";
    EXPECT_EQ(updater().update_download_folder(), folder);
    EXPECT_TRUE(platform.has_folder(folder));

    // A downloaded file there is carried (through the folder's short form).
    platform.add_file(folder + "\\Velmora_Launcher_update_5.exe", "MZ new");
    EXPECT_THROW(updater().apply_update_and_restart(folder + "\\Velmora_Launcher_update_5.exe", "v1.2.0", out),
                 ProcessExited);
    const auto bytes = script();
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("set NEW_EXE=\"" + SHORT_FOLDER + "\\Velmora_Launcher_update\\Velmora_Launcher_update_5.exe\"\r\n"),
              std::string::npos);
    // The markers go there too (the script lives in the temporary folder,
    // which it cannot name); the new launcher finds them by the same rule.
    const std::string script_path = platform.started_processes.at(0).arguments.at(1);
    const std::string name = script_path.substr(CYRILLIC_TEMP.size() + 1, script_path.size() - CYRILLIC_TEMP.size() - 5);
    EXPECT_NE(bytes->find("set HEALTH_MARKER=\"" + SHORT_FOLDER + "\\Velmora_Launcher_update\\" + name + ".ok\"\r\n"),
              std::string::npos)
        << *bytes;
    EXPECT_EQ(launcher::update_files_folder(platform, BANG_EXE, "Velmora_Launcher"), folder);

    // With a short form for the temporary folder, the download stays there.
    platform.set_short_path("C:\\Users\\\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "C:\\Users\\D0C4~1");
    EXPECT_EQ(updater().update_download_folder(), CYRILLIC_TEMP);
}

TEST(InstallPathPlain, ADownloadIntoACarriedTemporaryFolderStaysThere) {
    MemoryPlatform platform;
    launcher::BackendConfig config;
    const launcher::AutoUpdater updater(platform, config, "v1.1.0");
    EXPECT_EQ(updater.update_download_folder(), platform.temp);
}

}  // namespace
}  // namespace velmora::testing
