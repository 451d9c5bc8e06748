// The replacement script's bytes, and apply_update_and_restart on the
// in-memory platform.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/diagnostic_line.hpp"
#include "launcher/update/auto_updater.hpp"
#include "launcher/update/replacement_script.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using launcher::ReplacementScript;
using launcher::replacement_script_bytes;

// The values of the script's variables (lines 5 to 13), already in cp1254.
struct GoldenValues {
    // Tests fill these by position from a braced list, and the fields share one type, so
    // reordering them would compile and silently swap values. The list stops at marker_name, which
    // leaves seconds at its default of "60" unless a test assigns it afterwards.
    std::string pid, target, fresh, backup, target_name, version, health_marker, failure_marker, marker_name;
    std::string seconds = "60";
};

// The literals below are written in Latin-1 look-alikes of the cp1254
// letters; turn each UTF-8 look-alike into its single cp1254 byte.
std::string look_alikes_to_cp1254(std::string_view text) {
    // Bytes other than a 0xC3 pair are copied as they are, so plain ASCII script lines pass
    // through unchanged.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // UTF-8 writes U+00C0 to U+00FF as 0xC3 plus one continuation byte from 0x80 to 0xBF. For
        // ý the pair is 0xC3 0xBD, giving 0xC0 + (0xBD - 0x80) = 0xFD, which is ı in code page
        // 1254. The bounds test keeps a 0xC3 at the very end from reading past the text.
        if (c == 0xC3 && i + 1 < text.size()) {
            // The increment consumes the continuation byte here, otherwise the next round of the
            // loop would copy it a second time.
            out += static_cast<char>(0xC0 + (static_cast<unsigned char>(text[++i]) - 0x80));
        } else {
            out += text[i];
        }
    }
    return out;
}

// The script's bytes in code page 1254 for the given values, every line
// closed by CR LF.
std::string golden_script(const GoldenValues& v) {
    // These four lines are pure ASCII, so they are appended below without going through
    // look_alikes_to_cp1254.
    const char* const head[] = {"@echo off", "setlocal enabledelayedexpansion", "title Velmora Guncelleyici", ""};
    // ý = 0xFD (ı), ð = 0xF0 (ğ), þ = 0xFE (ş), ü = 0xFC
    const char* const wait_and_replace[] = {
        "",
        ":: 1. Eski uygulamanýn tamamen kapanmasýný bekle",
        ":WAIT_PROCESS",
        "tasklist /FI \"PID eq %TARGET_PID%\" 2>NUL | find /I \"%TARGET_PID%\" >NUL",
        "if not errorlevel 1 (",
        "    timeout /T 1 /NOBREAK >NUL",
        "    goto WAIT_PROCESS",
        ")",
        "",
        ":: 2. Windows dosya kilitlerinin serbest kalmasý için kýsa bekleme",
        "timeout /T 1 /NOBREAK >NUL",
        "",
        ":: 3. Güvenli Deðiþtirme (10 deneme)",
        "set RETRY_COUNT=0",
        "if exist %BACKUP_EXE% del /F /Q %BACKUP_EXE% >NUL 2>&1",
        ":RETRY_REPLACE",
        "set /a RETRY_COUNT+=1",
        "",
        "if exist %TARGET_EXE% move /Y %TARGET_EXE% %BACKUP_EXE% >NUL 2>&1",
        "move /Y %NEW_EXE% %TARGET_EXE% >NUL 2>&1",
        "",
        "if exist %TARGET_EXE% (",
        "    goto SUCCESS",
        ")",
        "",
        "if %RETRY_COUNT% GEQ 10 (",
        "    goto RESTORE_AND_FAIL",
        ")",
        "",
        "timeout /T 1 /NOBREAK >NUL",
        "goto RETRY_REPLACE",
        "",
        ":RESTORE_AND_FAIL",
        "if exist %BACKUP_EXE% move /Y %BACKUP_EXE% %TARGET_EXE% >NUL 2>&1",
        "goto CLEANUP",
        "",
        ":SUCCESS",
        ":: 4. Güncel Launcher'ý Baþlat (yedek yoksa denetlenecek bir þey yok)",
        "if not exist %BACKUP_EXE% (",
        "    start \"\" %TARGET_EXE%",
        "    goto CLEANUP",
        ")",
        "if exist %HEALTH_MARKER% del /F /Q %HEALTH_MARKER% >NUL 2>&1",
    };
    // The wait loop uses the move itself as its probe: Windows refuses to replace a running
    // executable, so a backup that has moved back means the new version has ended. Each pass looks
    // for the health marker first, then tries the move, then compares the counter. With
    // HEALTH_SECONDS at 60 there are 60 one-second pauses before HEALTH_TIMEOUT kills the process
    // by its file name and retries the move up to ten times. The ping is a fallback pause for when
    // timeout fails.
    const char* const health_check[] = {
        "start \"\" %TARGET_EXE%",
        "set VELMORA_UPDATE_MARKER=",
        "",
        ":: 5. Yeni sürüm çalýþtýðýný bildirene kadar bekle; kapanýrsa eskisini geri koy",
        "set HEALTH_WAIT=0",
        ":WAIT_HEALTH",
        "if exist %HEALTH_MARKER% goto HEALTHY",
        "if not exist %BACKUP_EXE% goto HEALTHY",
        "move /Y %BACKUP_EXE% %TARGET_EXE% >NUL 2>&1",
        "if not exist %BACKUP_EXE% goto ROLLED_BACK",
        "if %HEALTH_WAIT% GEQ %HEALTH_SECONDS% goto HEALTH_TIMEOUT",
        "timeout /T 1 /NOBREAK >NUL 2>&1 || ping -n 2 127.0.0.1 >NUL",
        "set /a HEALTH_WAIT+=1",
        "goto WAIT_HEALTH",
        "",
        ":: 6. Bildirmeden açýk kalan yeni sürümü kapat ve eskisini geri koy (10 deneme)",
        ":HEALTH_TIMEOUT",
        "if exist %HEALTH_MARKER% goto HEALTHY",
        "taskkill /F /IM %TARGET_NAME% >NUL 2>&1",
        "set RETRY_COUNT=0",
        ":RETRY_ROLLBACK",
        "set /a RETRY_COUNT+=1",
        "move /Y %BACKUP_EXE% %TARGET_EXE% >NUL 2>&1",
        "if not exist %BACKUP_EXE% goto ROLLED_BACK",
        "if %RETRY_COUNT% GEQ 10 goto CLEANUP",
        "timeout /T 1 /NOBREAK >NUL 2>&1 || ping -n 2 127.0.0.1 >NUL",
        "goto RETRY_ROLLBACK",
        "",
        ":ROLLED_BACK",
        "if exist %HEALTH_MARKER% goto HEALTHY",
        ">%FAILED_MARKER% echo %NEW_VERSION%",
        "start \"\" %TARGET_EXE%",
        "goto CLEANUP",
        "",
        ":HEALTHY",
        "if exist %HEALTH_MARKER% del /F /Q %HEALTH_MARKER% >NUL 2>&1",
        "if exist %BACKUP_EXE% del /F /Q %BACKUP_EXE% >NUL 2>&1",
        "",
        ":CLEANUP",
        ":: 7. Bu geçici script'i sil",
        "(goto) 2>nul & del \"%~f0\"",
    };
    // The pieces are appended in the order the script runs them: header, the nine variables,
    // replacement, the marker variable, then the health check. Batch variables must be set before
    // the lines that expand them.
    std::string bytes;
    auto line = [&bytes](const std::string& content) { bytes += content + "\r\n"; };
    for (const char* l : head) line(l);
    // The process id, the version and the seconds are written without quotes, while paths and the
    // target's file name get them, because blanks in a path would otherwise split it into several
    // arguments.
    line("set TARGET_PID=" + v.pid);
    line("set TARGET_EXE=\"" + v.target + "\"");
    line("set NEW_EXE=\"" + v.fresh + "\"");
    line("set BACKUP_EXE=\"" + v.backup + "\"");
    line("set TARGET_NAME=\"" + v.target_name + "\"");
    line("set NEW_VERSION=" + v.version);
    line("set HEALTH_MARKER=\"" + v.health_marker + "\"");
    line("set FAILED_MARKER=\"" + v.failure_marker + "\"");
    line("set HEALTH_SECONDS=" + v.seconds);
    // Within this block the move to the backup is guarded by an existence test on the target. Once
    // a pass has moved the target away, a later retry skips that move and leaves the backup alone.
    for (const char* l : wait_and_replace) line(look_alikes_to_cp1254(l));
    // Set just before the start line, so the new launcher inherits it through its environment, and
    // cleared right after, so an old version started following a rollback does not. The branch for
    // a missing backup has already started its launcher by then, without the variable.
    line("set VELMORA_UPDATE_MARKER=" + v.marker_name);
    for (const char* l : health_check) line(look_alikes_to_cp1254(l));
    return bytes;
}

// The blank in the user name makes the marker paths depend on their quotes too.
const std::string TEMP_FOLDER = "C:\\Users\\Ali Veli\\AppData\\Local\\Temp";
// Both markers share one stem and differ in the extension. The script variable
// VELMORA_UPDATE_MARKER carries the last path component of this one, not the full path.
const std::string HEALTH_MARKER = TEMP_FOLDER + "\\Velmora_Launcher_updater_1700000000.ok";
const std::string FAILURE_MARKER = TEMP_FOLDER + "\\Velmora_Launcher_updater_1700000000.failed";

// Leaves backup_exe and health_seconds at their defaults. The tests that use it unchanged
// therefore also pin what those defaults produce: the target path with ".old" appended, and 60
// seconds.
ReplacementScript script_for(std::uint32_t pid, const std::string& target, const std::string& fresh) {
    ReplacementScript script;
    script.process_id = pid;
    script.target_exe = target;
    script.new_exe = fresh;
    script.new_version = "v1.2.0";
    script.health_marker = HEALTH_MARKER;
    script.failure_marker = FAILURE_MARKER;
    return script;
}

TEST(ReplacementScript, HasItsLinesWithQuotedPathsForAFolderWithBlanks) {
    const std::string target = "C:\\Program Files (x86)\\Velmora Launcher\\Velmora_Launcher.exe";
    const std::string fresh = TEMP_FOLDER + "\\Velmora_Launcher_update_1700000000.exe";
    const std::string bytes = replacement_script_bytes(script_for(4242, target, fresh));
    // Comparing whole byte strings means a changed blank, line order or quote in the generated
    // script fails here, so golden_script has to be edited together with the generator.
    EXPECT_EQ(bytes, golden_script({"4242", target, fresh, target + ".old", "Velmora_Launcher.exe", "v1.2.0",
                                    HEALTH_MARKER, FAILURE_MARKER, "Velmora_Launcher_updater_1700000000.ok"}));

    // Every line ends in CR LF, the last one included, and there is no bare LF.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            // Stops the test before bytes[i - 1] could index in front of the string when the first
            // byte is a line feed.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(bytes[i - 1], '\r');
            ++lines;
        }
    }
    // 4 header lines, 9 variables, 43 for waiting and replacing, 1 for the marker variable and 41
    // for the health check make 98. Adding a script line means changing this number as well as the
    // golden text.
    EXPECT_EQ(lines, 98u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // The first carriage return must be the one that opens the first CR LF pair, so no stray one
    // comes before it.
    EXPECT_EQ(bytes.find('\r', 0), bytes.find("\r\n"));
}

TEST(ReplacementScript, TheHealthWaitAndTheBackupAreParameters) {
    ReplacementScript script = script_for(7, "C:\\V\\Velmora_Launcher.exe", "C:\\T\\n.exe");
    script.health_seconds = 3;
    // An explicit backup path replaces the derived one, here with a name that does not start with
    // the target's name, so a leftover ".old" derivation would show.
    script.backup_exe = "C:\\V\\yedek.old";
    GoldenValues expected{"7", "C:\\V\\Velmora_Launcher.exe", "C:\\T\\n.exe", "C:\\V\\yedek.old",
                          "Velmora_Launcher.exe", "v1.2.0", HEALTH_MARKER, FAILURE_MARKER,
                          "Velmora_Launcher_updater_1700000000.ok"};
    expected.seconds = "3";
    EXPECT_EQ(replacement_script_bytes(script), golden_script(expected));
}

TEST(ReplacementScript, KeepsTurkishLettersInCodePage1254) {
    const std::string target = "D:\\Oyunlar\\Şükrü Güneş\\İçerik\\Velmora_Launcher.exe";
    const std::string fresh = "C:\\Users\\Çağrı\\AppData\\Local\\Temp\\Velmora_Launcher_update_1.exe";
    // The literal is split after \xE7 because a hex escape takes in each hex digit that follows:
    // without the break, the "e" of "erik" would become part of the escape. The "a" after \xC7
    // below needs the same break.
    const std::string target_1254 = "D:\\Oyunlar\\\xDE\xFC" "kr\xFC G\xFCne\xFE\\\xDD\xE7" "erik\\Velmora_Launcher.exe";
    const std::string fresh_1254 = "C:\\Users\\\xC7" "a\xF0r\xFD\\AppData\\Local\\Temp\\Velmora_Launcher_update_1.exe";
    EXPECT_EQ(replacement_script_bytes(script_for(7, target, fresh)),
              golden_script({"7", target_1254, fresh_1254, target_1254 + ".old", "Velmora_Launcher.exe", "v1.2.0",
                             HEALTH_MARKER, FAILURE_MARKER, "Velmora_Launcher_updater_1700000000.ok"}));
}

TEST(ReplacementScript, DropsCharactersOutsideCodePage1254FromThePaths) {
    const std::string target = "C:\\Games\\\xE6\xB8\xB8\xE6\x88\x8F \xF0\x9F\x9A\x8C\\Velmora_Launcher.exe";  // 游戏 🚌
    const std::string fresh = "C:\\Temp\\\xD0\x9A\xD0\xB8\xD1\x80\\x.exe";                                     // Кир
    // The three foreign characters vanish without a substitute, and the blank that stood between
    // them is all that remains of the folder name.
    const std::string target_1254 = "C:\\Games\\ \\Velmora_Launcher.exe";
    // 4294967295 is the largest 32-bit unsigned value, so a process id printed through a signed
    // type would come out as -1. Dropping the whole Cyrillic folder name leaves its two separators
    // side by side, and they are not merged.
    EXPECT_EQ(replacement_script_bytes(script_for(4294967295u, target, fresh)),
              golden_script({"4294967295", target_1254, "C:\\Temp\\\\x.exe", target_1254 + ".old",
                             "Velmora_Launcher.exe", "v1.2.0", HEALTH_MARKER, FAILURE_MARKER,
                             "Velmora_Launcher_updater_1700000000.ok"}));
}

// --- apply_update_and_restart -------------------------------------------------

class ApplyUpdate : public ::testing::Test {
protected:
    // The temporary folder is registered before an updater runs, as the scripts in these tests are
    // written there.
    ApplyUpdate() {
        platform.add_folder(platform.temp);
        platform.add_folder("C:\\Program Files\\Velmora");
        config.site_url = "http://127.0.0.1:9";
    }

    // Whole seconds of the system clock, the unit used in the script's file name. Tests read it
    // before and after the call to bracket the name they cannot know in advance.
    std::int64_t now_seconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // The script written between the two times, if any.
    std::optional<std::pair<std::string, std::string>> find_script(std::int64_t from, std::int64_t to) const {
        // Both ends are included, since the call may start in one second and write in the next.
        // The search covers the plain name without a counter and the default app name; other names
        // need their own lookup.
        for (std::int64_t s = from; s <= to; ++s) {
            const std::string path = platform.temp + "\\Velmora_Launcher_updater_" + std::to_string(s) + ".bat";
            if (auto bytes = platform.file(path)) return std::make_pair(path, *bytes);
        }
        return std::nullopt;
    }

    // What apply_update_and_restart writes into the script at `script_path`
    // for the platform's executable: its markers beside the script.
    std::string expected_script(const std::string& script_path, const std::string& version = "v1.2.0") const {
        // Built with the real generator, so these tests check which values the updater passes on,
        // while the golden tests above check the text itself.
        ReplacementScript script;
        script.process_id = 4242;
        script.target_exe = platform.executable;
        script.new_exe = new_exe;
        script.backup_exe = platform.executable + ".old";
        script.new_version = version;
        // Cutting four characters keeps a counter in the stem: a script ending in "_2.bat" gets
        // markers ending in "_2.ok" and "_2.failed".
        const std::string stem = script_path.substr(0, script_path.size() - 4);  // without ".bat"
        script.health_marker = stem + ".ok";
        script.failure_marker = stem + ".failed";
        return replacement_script_bytes(script);
    }

    MemoryPlatform platform;
    launcher::BackendConfig config;
    TextSink out;
    // No test creates a file at this path. It is only carried into the script or the message.
    const std::string new_exe = "C:\\Users\\Oyuncu\\AppData\\Local\\Temp\\Velmora_Launcher_update_5.exe";
};

TEST_F(ApplyUpdate, InADevelopmentRunOnlySaysWhereTheDownloadIs) {
    // The last argument is the frozen flag. False selects the development path, which prints the
    // location and returns false without writing a script or starting a process.
    const launcher::AutoUpdater updater(platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", false);
    const auto from = now_seconds();
    EXPECT_FALSE(updater.apply_update_and_restart(new_exe, "v1.2.0", out));
    EXPECT_EQ(out.str(), "Geliştirici modundasınız. Yeni dosya indirildi: " + new_exe + "\n");
    EXPECT_FALSE(find_script(from, now_seconds()));
    EXPECT_TRUE(platform.started_processes.empty());
}

TEST_F(ApplyUpdate, WritesTheScriptStartsItDetachedAndExitsWithZero) {
    const launcher::AutoUpdater updater(platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", true);
    const auto from = now_seconds();
    try {
        // The in-memory platform reports an exit by throwing ProcessExited, which lets the test go
        // on and inspect what was left behind. A normal return means the launcher would have kept
        // running.
        updater.apply_update_and_restart(new_exe, "v1.2.0", out);
        FAIL() << "the process did not exit";
    } catch (const ProcessExited& exited) {
        EXPECT_EQ(exited.status, 0);
    }
    const auto script = find_script(from, now_seconds());
    // Fatal on purpose, because the lines below dereference the optional.
    ASSERT_TRUE(script);
    EXPECT_EQ(script->second, expected_script(script->first));
    ASSERT_EQ(platform.started_processes.size(), 1u);
    const auto& started = platform.started_processes.front();
    EXPECT_EQ(started.application, "cmd.exe");
    // The path is passed as an argument of its own, and it must be the very file found on the
    // platform, not merely one with a similar name.
    EXPECT_EQ(started.arguments, (std::vector<std::string>{"/c", script->first}));
    EXPECT_EQ(started.creation_flags, 0x08000008u);
    EXPECT_FALSE(started.inherit_handles);
    EXPECT_EQ(out.str(), "");
}

TEST_F(ApplyUpdate, NamesTheScriptAfterTheAppNameAndTakesTheNextFreeName) {
    // An old script at the plain name and a planted link at the first
    // counter name: both stay as they are, the script goes to "_2".
    platform.temp += "\\";  // a temporary folder given with its separator
    const std::string victim = "C:\\Users\\Oyuncu\\victim.txt";
    platform.add_file(victim, "untouched");
    const launcher::AutoUpdater updater(platform, config, "v1.1.0", std::nullopt, "Kestrava", true);
    const auto from = now_seconds();
    // Names for three consecutive seconds are occupied, so the expected "_2" still holds if the
    // clock ticks up to twice before the updater picks its name.
    for (std::int64_t s = from; s <= from + 2; ++s) {
        platform.add_file(platform.temp + "Kestrava_updater_" + std::to_string(s) + ".bat", "old contents");
        platform.add_link(platform.temp + "Kestrava_updater_" + std::to_string(s) + "_1.bat", victim);
    }
    // Reaching the exit shows that occupied names do not stop the update; the search simply moves
    // on.
    EXPECT_THROW(updater.apply_update_and_restart(new_exe, "v1.2.0", out), ProcessExited);
    ASSERT_EQ(platform.started_processes.size(), 1u);
    const std::string path = platform.started_processes.front().arguments.at(1);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(path.rfind(platform.temp + "Kestrava_updater_", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 6), "_2.bat") << path;
    EXPECT_EQ(platform.file(path), expected_script(path));
    // The markers are named after the script that was written, counter and all.
    const std::string stem = path.substr(platform.temp.size(), path.size() - platform.temp.size() - 4);
    // Including the CR LF in the search proves that nothing follows the marker's name on that
    // line.
    EXPECT_NE(platform.file(path)->find("set VELMORA_UPDATE_MARKER=" + stem + ".ok\r\n"), std::string::npos);
    // Writing through the planted link would have changed this file, so its old contents show that
    // the link was not followed.
    EXPECT_EQ(platform.file(victim), "untouched");
    for (std::int64_t s = from; s <= from + 2; ++s)
        EXPECT_EQ(platform.file(platform.temp + "Kestrava_updater_" + std::to_string(s) + ".bat"), "old contents");
}

// The version goes into the failure marker through an `echo`: a version the
// script would read as a command, or lose characters of, installs nothing.
TEST_F(ApplyUpdate, AVersionTheScriptCannotCarryKeepsTheLauncherRunning) {
    const launcher::AutoUpdater updater(platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", true);
    // Each entry breaks a different rule: empty, command separator, closing parenthesis, the "!"
    // of delayed expansion, the "%" of variable expansion, a line break, a blank, and length. The
    // last one is "v" plus 64 digits, 65 characters.
    const std::string refused[] = {"", "v1.2 & del /Q C:\\*", "v1.2)", "v1!2", "v1%PATH%", "1.2\r\nstart x",
                                   "v1.2.0 beta", "v" + std::string(64, '1')};
    for (const std::string& version : refused) {
        // The sink collects text across calls, so it is emptied to compare one message at a time.
        out.str("");
        EXPECT_FALSE(updater.apply_update_and_restart(new_exe, version, out)) << version;
        // One line whatever the version holds (its line breaks are shown escaped).
        EXPECT_EQ(out.str(),
                  core::diagnostic_line("Updater script başlatılamadı: the version cannot be written into the script: ",
                                        version));
    }
    // Checked once after the loop, as the list of started processes would keep an entry from any
    // of the refused versions.
    EXPECT_TRUE(platform.started_processes.empty());
    // The 64-character entry is the longest accepted length, one below the refused 65. These go
    // straight to is_marker_version, since applying an accepted version would end in
    // ProcessExited.
    const std::string taken[] = {"v1.2.0", "2.0.0-beta.1+build_7", std::string(64, '9')};
    for (const std::string& version : taken)
        EXPECT_TRUE(launcher::is_marker_version(version)) << version;
}

TEST_F(ApplyUpdate, ReportsAScriptThatCannotStartAndKeepsRunning) {
    // A returned string makes the platform refuse the start with that text as the reason, which
    // must then appear unchanged in the printed line.
    platform.process_refuses = [](const platform::ProcessRequest&) {
        return std::optional<std::string>("[WinError 2] The system cannot find the file specified");
    };
    const launcher::AutoUpdater updater(platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", true);
    const auto from = now_seconds();
    // A failed start returns false instead of exiting; otherwise the user would be left with no
    // launcher and no script to bring one back.
    EXPECT_FALSE(updater.apply_update_and_restart(new_exe, "v1.2.0", out));
    EXPECT_EQ(out.str(), "Updater script başlatılamadı: [WinError 2] The system cannot find the file specified\n");
    EXPECT_TRUE(find_script(from, now_seconds()));  // the script stays behind
}

TEST_F(ApplyUpdate, AFailureToWriteTheScriptEscapesAndStartsNothing) {
    // Unlike a refused start, a failed write is not turned into a message and false. It leaves as
    // PlatformError, so callers must be ready to catch it, and nothing has been printed by then.
    platform.fail_writes(true);
    const launcher::AutoUpdater updater(platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", true);
    EXPECT_THROW(updater.apply_update_and_restart(new_exe, "v1.2.0", out), platform::PlatformError);
    EXPECT_TRUE(platform.started_processes.empty());
    EXPECT_EQ(out.str(), "");
}

TEST(AutoUpdaterFields, AreSetAtConstruction) {
    MemoryPlatform platform;
    launcher::BackendConfig config;
    config.site_url = "https://site.example";
    // The version is trimmed at both ends, so a value read together with its line break still
    // compares cleanly. The arguments left out here take the defaults checked below.
    const launcher::AutoUpdater defaults(platform, config, " \tv1.1.0 \n");
    EXPECT_EQ(defaults.current_version(), "v1.1.0");
    // With no address given, it is the site address followed by the fixed route.
    EXPECT_EQ(defaults.version_api_url(), "https://site.example/api/launcher/version");
    EXPECT_EQ(defaults.app_name(), "Velmora_Launcher");
    EXPECT_EQ(defaults.executable_path(), platform.executable);
    EXPECT_FALSE(defaults.is_frozen());  // tests are a development build
    EXPECT_EQ(launcher::AutoUpdater::DEFAULT_CHECK_TIMEOUT, std::chrono::seconds(6));
    EXPECT_EQ(launcher::AutoUpdater::DEFAULT_DOWNLOAD_TIMEOUT, std::chrono::seconds(30));

    // config.site_url is still set at this point, so the next check shows that a given address
    // wins over the derived one.
    const launcher::AutoUpdater given(platform, config, "v2", "http://127.0.0.1:1/v", "Other", true);
    EXPECT_EQ(given.version_api_url(), "http://127.0.0.1:1/v");
    EXPECT_EQ(given.app_name(), "Other");
    EXPECT_TRUE(given.is_frozen());
}

}  // namespace
}  // namespace velmora::testing
