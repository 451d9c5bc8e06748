/*
 * Writes the batch file that replaces an executable after its process has ended. The text
 * functions assemble the script line by line with the process id and paths filled in, and the
 * bytes functions turn that text into what goes on disk. In the script, control runs from the wait
 * loop to the replace loop, then through either the success or the restore branch, and both end at
 * the clean-up label. The shorter overloads only supply the backup path.
 */
#include "launcher/replacement_script.hpp"

#include "core/cp1254.hpp"

namespace velmora::launcher {

std::string replacement_script_text(std::uint32_t process_id, std::string_view target_exe,
                                    std::string_view new_exe) {
    return replacement_script_text(process_id, target_exe, new_exe, std::string(target_exe) + ".old");
}

std::string replacement_script_text(std::uint32_t process_id, std::string_view target_exe,
                                    std::string_view new_exe, std::string_view backup_exe) {
    const std::string target(target_exe);
    const std::string backup(backup_exe);
    std::string text;
    text.reserve(1600 + 3 * target.size() + new_exe.size());
    auto line = [&text](std::string_view content) {
        text += content;
        text += '\n';
    };
    line("@echo off");
    line("setlocal enabledelayedexpansion");
    line("title Velmora Guncelleyici");
    line("");
    line("set TARGET_PID=" + std::to_string(process_id));
    // The quotes become part of the variable's value, so a path with blanks stays one argument
    // wherever the script expands it unquoted below.
    line("set TARGET_EXE=\"" + target + "\"");
    line("set NEW_EXE=\"" + std::string(new_exe) + "\"");
    line("set BACKUP_EXE=\"" + backup + "\"");
    line("");
    line(":: 1. Eski uygulamanın tamamen kapanmasını bekle");
    line(":WAIT_PROCESS");
    // The filter leaves at most the one process, and find sets errorlevel 0 when the id appears in
    // the output and 1 when it does not. "if not errorlevel 1" therefore means the process is
    // still there, and the loop waits another second.
    line("tasklist /FI \"PID eq %TARGET_PID%\" 2>NUL | find /I \"%TARGET_PID%\" >NUL");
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
    // A stale backup goes before the retry label, not inside the loop: once a round has moved the
    // old executable to the backup path, that is its only copy, and deleting it on the next round
    // would leave nothing to restore.
    line("if exist %BACKUP_EXE% del /F /Q %BACKUP_EXE% >NUL 2>&1");
    line(":RETRY_REPLACE");
    // Counting comes before the attempt, so the first round is 1 and the "GEQ 10" test ends the
    // loop after the tenth.
    line("set /a RETRY_COUNT+=1");
    line("");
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
    line("if exist %BACKUP_EXE% del /F /Q %BACKUP_EXE% >NUL 2>&1");
    line("");
    line(":: 4. Güncel Launcher'ı Başlat");
    // start takes its first quoted argument as a window title. The empty pair fills that place, so
    // the quoted path is read as the program.
    line("start \"\" %TARGET_EXE%");
    line("");
    line(":CLEANUP");
    line(":: 5. Bu geçici script'i sil");
    // The bare goto ends the batch context, so cmd does not try to read a further line from the
    // file that del then removes. Both commands must share this line, which is already parsed by
    // then.
    line("(goto) 2>nul & del \"%~f0\"");
    return text;
}

std::string replacement_script_bytes(std::uint32_t process_id, std::string_view target_exe,
                                     std::string_view new_exe) {
    return replacement_script_bytes(process_id, target_exe, new_exe, std::string(target_exe) + ".old");
}

std::string replacement_script_bytes(std::uint32_t process_id, std::string_view target_exe,
                                     std::string_view new_exe, std::string_view backup_exe) {
    const std::string encoded =
        core::utf8_to_cp1254(replacement_script_text(process_id, target_exe, new_exe, backup_exe));
    std::string bytes;
    // The script has 53 lines, so 64 spare bytes hold one added carriage return for each.
    bytes.reserve(encoded.size() + 64);
    for (char c : encoded) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

}  // namespace velmora::launcher
