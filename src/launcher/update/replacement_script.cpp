/*
 * Assembles the batch script line by line and encodes it for cmd. Most values go into set lines at
 * the top, and the commands below refer to them by variable. While the script runs, files carry
 * its state: the backup's presence means the old launcher is not back in place, the health
 * marker's that the new one has reported. Every route ends at CLEANUP.
 */
#include "launcher/update/replacement_script.hpp"

#include "core/cp1254.hpp"

namespace velmora::launcher {
namespace {

// Accepts both separators: "C:\Apps\V.exe" gives "V.exe", and a path without a separator comes
// back whole.
std::string last_part(std::string_view path) {
    const auto separator = path.find_last_of("\\/");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

}  // namespace

std::string ReplacementScript::health_marker_name() const { return last_part(health_marker); }

std::string ReplacementScript::target_name() const { return last_part(target_exe); }

std::string replacement_script_text(const ReplacementScript& script) {
    const std::string& target = script.target_exe;
    const std::string backup = script.backup_exe.empty() ? target + ".old" : script.backup_exe;
    std::string text;
    // Only an estimate to avoid regrowth: the target can appear three times (itself, the default
    // backup, its name) and the health marker twice.
    text.reserve(3200 + 3 * target.size() + script.new_exe.size() + 2 * script.health_marker.size());
    auto line = [&text](std::string_view content) {
        text += content;
        text += '\n';
    };
    line("@echo off");
    line("setlocal enabledelayedexpansion");
    line("title Velmora Guncelleyici");
    line("");
    line("set TARGET_PID=" + std::to_string(script.process_id));
    // The quotes become part of the variable's value, so the commands below use %TARGET_EXE% bare
    // and paths with spaces still hold together.
    line("set TARGET_EXE=\"" + target + "\"");
    line("set NEW_EXE=\"" + script.new_exe + "\"");
    line("set BACKUP_EXE=\"" + backup + "\"");
    line("set TARGET_NAME=\"" + script.target_name() + "\"");
    line("set NEW_VERSION=" + script.new_version);
    line("set HEALTH_MARKER=\"" + script.health_marker + "\"");
    line("set FAILED_MARKER=\"" + script.failure_marker + "\"");
    line("set HEALTH_SECONDS=" + std::to_string(script.health_seconds));
    line("");
    line(":: 1. Eski uygulamanın tamamen kapanmasını bekle");
    line(":WAIT_PROCESS");
    line("tasklist /FI \"PID eq %TARGET_PID%\" 2>NUL | find /I \"%TARGET_PID%\" >NUL");
    // find returns 0 when the process id is listed, so this branch loops while the old launcher
    // still runs.
    line("if not errorlevel 1 (");
    line("    timeout /T 1 /NOBREAK >NUL");
    line("    goto WAIT_PROCESS");
    line(")");
    line("");
    line(":: 2. Windows dosya kilitlerinin serbest kalması için kısa bekleme");
    line("timeout /T 1 /NOBREAK >NUL");
    line("");
    line(":: 3. Güvenli Değiştirme (10 deneme)");
    line("set RETRY_COUNT=0");
    // A backup from an earlier update must go first, because later steps take the file's existence
    // as proof that this run moved the old launcher aside.
    line("if exist %BACKUP_EXE% del /F /Q %BACKUP_EXE% >NUL 2>&1");
    line(":RETRY_REPLACE");
    line("set /a RETRY_COUNT+=1");
    line("");
    // On a retry after the old file was moved but the new one was not, the target is absent; the
    // condition then leaves the backup alone.
    line("if exist %TARGET_EXE% move /Y %TARGET_EXE% %BACKUP_EXE% >NUL 2>&1");
    line("move /Y %NEW_EXE% %TARGET_EXE% >NUL 2>&1");
    line("");
    line("if exist %TARGET_EXE% (");
    line("    goto SUCCESS");
    line(")");
    line("");
    line("if %RETRY_COUNT% GEQ 10 (");
    line("    goto RESTORE_AND_FAIL");
    line(")");
    line("");
    line("timeout /T 1 /NOBREAK >NUL");
    line("goto RETRY_REPLACE");
    line("");
    line(":RESTORE_AND_FAIL");
    line("if exist %BACKUP_EXE% move /Y %BACKUP_EXE% %TARGET_EXE% >NUL 2>&1");
    line("goto CLEANUP");
    line("");
    line(":SUCCESS");
    line(":: 4. Güncel Launcher'ı Başlat (yedek yoksa denetlenecek bir şey yok)");
    line("if not exist %BACKUP_EXE% (");
    line("    start \"\" %TARGET_EXE%");
    line("    goto CLEANUP");
    line(")");
    // A stale marker would pass for a report from the launcher about to start.
    line("if exist %HEALTH_MARKER% del /F /Q %HEALTH_MARKER% >NUL 2>&1");
    line("set VELMORA_UPDATE_MARKER=" + script.health_marker_name());
    line("start \"\" %TARGET_EXE%");
    // The started launcher has already inherited the variable; clearing it keeps the old launcher,
    // if started after a rollback, from receiving it.
    line("set VELMORA_UPDATE_MARKER=");
    line("");
    // The backup can be moved back over the target only once no process
    // runs from it: a successful move means the new launcher has ended.
    // Without `timeout` (Wine has none) ping paces the wait.
    line(":: 5. Yeni sürüm çalıştığını bildirene kadar bekle; kapanırsa eskisini geri koy");
    line("set HEALTH_WAIT=0");
    line(":WAIT_HEALTH");
    // Tested before the move below, so a launcher that reported and then closed is not rolled
    // back.
    line("if exist %HEALTH_MARKER% goto HEALTHY");
    line("if not exist %BACKUP_EXE% goto HEALTHY");
    line("move /Y %BACKUP_EXE% %TARGET_EXE% >NUL 2>&1");
    line("if not exist %BACKUP_EXE% goto ROLLED_BACK");
    // Checked after the move attempt: with 3 health seconds the move is tried at counts 0, 1, 2
    // and 3 before the timeout.
    line("if %HEALTH_WAIT% GEQ %HEALTH_SECONDS% goto HEALTH_TIMEOUT");
    line("timeout /T 1 /NOBREAK >NUL 2>&1 || ping -n 2 127.0.0.1 >NUL");
    line("set /a HEALTH_WAIT+=1");
    line("goto WAIT_HEALTH");
    line("");
    line(":: 6. Bildirmeden açık kalan yeni sürümü kapat ve eskisini geri koy (10 deneme)");
    line(":HEALTH_TIMEOUT");
    // The report may have arrived since the loop last looked; this is the final chance before the
    // process is ended.
    line("if exist %HEALTH_MARKER% goto HEALTHY");
    // Goes by image name because start does not hand back the new process id.
    line("taskkill /F /IM %TARGET_NAME% >NUL 2>&1");
    line("set RETRY_COUNT=0");
    line(":RETRY_ROLLBACK");
    line("set /a RETRY_COUNT+=1");
    line("move /Y %BACKUP_EXE% %TARGET_EXE% >NUL 2>&1");
    line("if not exist %BACKUP_EXE% goto ROLLED_BACK");
    line("if %RETRY_COUNT% GEQ 10 goto CLEANUP");
    line("timeout /T 1 /NOBREAK >NUL 2>&1 || ping -n 2 127.0.0.1 >NUL");
    line("goto RETRY_ROLLBACK");
    line("");
    line(":ROLLED_BACK");
    line("if exist %HEALTH_MARKER% goto HEALTHY");
    // The redirection comes first so that no space before it lands in the file and a version such
    // as "2" is not read as a handle number.
    line(">%FAILED_MARKER% echo %NEW_VERSION%");
    line("start \"\" %TARGET_EXE%");
    line("goto CLEANUP");
    line("");
    line(":HEALTHY");
    line("if exist %HEALTH_MARKER% del /F /Q %HEALTH_MARKER% >NUL 2>&1");
    line("if exist %BACKUP_EXE% del /F /Q %BACKUP_EXE% >NUL 2>&1");
    line("");
    line(":CLEANUP");
    line(":: 7. Bu geçici script'i sil");
    // A goto without a label ends the batch run, yet the rest of the line still executes, so cmd
    // does not look for further lines in the deleted file.
    line("(goto) 2>nul & del \"%~f0\"");
    return text;
}

std::string replacement_script_bytes(const ReplacementScript& script) {
    const std::string encoded = core::utf8_to_cp1254(replacement_script_text(script));
    std::string bytes;
    // The spare 128 bytes cover one added CR for each of the script's roughly one hundred lines.
    bytes.reserve(encoded.size() + 128);
    for (char c : encoded) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

}  // namespace velmora::launcher
