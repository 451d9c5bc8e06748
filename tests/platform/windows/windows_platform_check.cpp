// A check of the Windows platform on a real Windows (or Wine): file system,
// registry, processes, the shell hand-off, and game detection, mods folder
// and game start on top of them. A plain program, built only for Windows:
//   windows_platform_check.exe          runs the checks, prints
//                                       "N passed, N failed", exits 1 on a failure
// It writes only under the temporary folder and under HKCU\Software\Velmora
// Check, which it removes again.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostic_sink.hpp"
#include "launcher/game/game_detector.hpp"
#include "platform/windows/windows_platform.hpp"

namespace {

using velmora::platform::PlatformError;
using velmora::platform::ProcessRequest;
using velmora::platform::RegistryHive;

// Runs one long sequence of checks on a live WindowsPlatform, counting results in the two globals
// here. The program also plays the processes it starts: main first asks child(), which does a
// small job and exits when the name or arguments say so. Otherwise the steps build on each other:
// the work folder made first holds the later files, and the program's own executable is started as
// a child and later copied as the game. A failed check does not stop the run, but a PlatformError
// outside error_of does.
int passed = 0;
int failed = 0;

// Passing checks print nothing. Callers often put the actual value into what, so a failure line
// shows what came back.
void check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::cout << "FAILED: " << what << "\n";
    }
}

// Returns the message of the PlatformError that the action throws, or an empty string when it
// succeeds, so callers test .empty() for success. Other exceptions pass through.
template <typename F>
std::string error_of(F&& action) {
    try {
        action();
    } catch (const PlatformError& error) {
        return error.what();
    }
    return {};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Child modes: started by the checks below.
int child(int argc, char** argv) {
    const std::string self = argv[0];
    // TheBus.exe has 10 characters; the size test comes first because size() - 10 would wrap
    // around for a shorter name.
    if (self.size() >= 10 && self.compare(self.size() - 10, 10, "TheBus.exe") == 0) {
        // The relative name puts the file into the current folder, so where it appears tells which
        // working folder the process was given.
        std::ofstream("started.txt") << "started\n";
        return 0;
    }
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        std::ofstream out(argv[2], std::ios::binary);
        out << std::filesystem::current_path().string() << "\n";
        // The brackets make an empty argument visible, as [], and show blanks at either end.
        for (int i = 3; i < argc; ++i) out << "[" << argv[i] << "]\n";
        return 0;
    }
    // A negative value means this is not a child run; main takes anything from 0 up as the exit
    // code.
    return -1;
}

std::string wait_for(velmora::platform::Platform& os, const std::string& path) {
    // Polls up to 1000 times with 10 ms between, about 10 seconds. The file exists before its text
    // is complete, so another 50 ms are left for the writer to finish.
    for (int i = 0; i < 1000 && !os.exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    try {
        return os.read_file(path, 1 << 20);
    } catch (const PlatformError&) {
        // An unreadable or missing file gives an empty string, so the caller's check fails and the
        // run goes on.
        return {};
    }
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come before everything else: a child that went on would run the checks itself
    // and start further children.
    if (int code = child(argc, argv); code >= 0) return code;
    velmora::platform::WindowsPlatform os;

    // Folders and files.
    const std::string temp = os.temp_folder();
    check(!temp.empty() && temp.back() != '\\', "temp folder without trailing separator: " + temp);
    // The process id keeps runs apart, and the blanks and Turkish letters take every later step
    // through names that need quoting and Unicode.
    const std::string work = temp + "\\velmora check " + std::to_string(os.process_id()) + "\\Şehir Otobüsü";
    check(error_of([&] { os.create_folders(work + "\\a\\..\\b\\c"); }).empty(), "create folders with parents");
    check(os.is_directory(work + "\\b\\c") && !os.exists(work + "\\a"), "folders made, '..' resolved as text");
    check(error_of([&] { os.create_folders(work + "\\b\\c"); }).empty(), "existing folder is fine");
    check(os.exists("C:\\") && os.is_directory("C:\\"), "drive C: exists");
    // The explicit length 5 keeps the NUL and the x after it. Built from the literal alone, the
    // string would end at C:\, which does exist.
    check(!os.exists("") && !os.exists(std::string("C:\\\0x", 5)), "empty and NUL paths do not exist");
    check(!os.exists("C:\\" + std::string(100000, 'x')), "over-long path does not exist");

    auto file = os.create_new_file(work + "\\b\\libraryfolders.vdf");
    file->write("\"path\"\t\t\"D:\\\\Kütüphane\"\r\n");
    file->close();
    // The \r\n must come back unchanged, so neither writing nor reading may translate line ends.
    check(os.read_file(work + "\\b\\libraryfolders.vdf", 1 << 20) == "\"path\"\t\t\"D:\\\\Kütüphane\"\r\n", "write and read back");
    check(os.read_file_prefix(work + "\\b\\libraryfolders.vdf", 6) == "\"path\"", "read a prefix");
    const std::string folder_read = error_of([&] { (void)os.read_file(work + "\\b", 1 << 20); });
    // Windows answers access denied, error 5, when a folder is opened as a file. The message must
    // also carry the full path, followed by a closing quote.
    check(contains(folder_read, "[WinError 5]") && contains(folder_read, work + "\\b'"), "reading a folder: " + folder_read);
    check(contains(error_of([&] { (void)os.read_file(work + "\\missing", 1 << 20); }), "[WinError 2]"), "reading a missing file");

    os.replace_file_atomically(work + "\\settings.json", "{\"a\":1}");
    // The first call creates the file and this one replaces it, so both cases are run.
    os.replace_file_atomically(work + "\\settings.json", "{\"custom_game_dir\":\"D:\\\\Şehir\"}");
    check(os.read_file(work + "\\settings.json", 1 << 20) == "{\"custom_game_dir\":\"D:\\\\Şehir\"}", "atomic replace");
    check(!os.exists(work + "\\settings.json.tmp-" + std::to_string(os.process_id())), "no temporary left");

    os.replace_file_atomically(work + "\\TheBus", "a file in the way");
    // The path needs TheBus as a folder, but a file has that name; error 183 is Windows' code for
    // something that already exists.
    const std::string blocked = error_of([&] { os.create_folders(work + "\\TheBus\\Content\\Paks\\~mods"); });
    check(contains(blocked, "[WinError 183]"), "file in the way: " + blocked);
    const std::string no_drive = error_of([&] { os.create_folders("Q:\\Velmora\\x"); });
    // Counts as passed on a machine that has a drive Q:, since an error can be expected only when
    // the drive is missing.
    check(!os.exists("Q:\\") ? !no_drive.empty() : true, "missing drive: " + no_drive);

    // Registry.
    const auto build = os.read_registry_string(RegistryHive::local_machine,
                                               "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber");
    check(build && !build->empty(), "REG_SZ read");
    const auto expand = os.read_registry_string(
        RegistryHive::local_machine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "TEMP");
    // The stored text refers to another variable between percent signs; expansion would have
    // removed them.
    check(expand && contains(*expand, "%"), "REG_EXPAND_SZ read unexpanded: " + expand.value_or("<none>"));
    check(!os.read_registry_string(RegistryHive::local_machine, "SYSTEM\\CurrentControlSet\\Control\\Windows",
                                   "CSDVersion"),
          "REG_DWORD is absent");
    check(!os.read_registry_string(RegistryHive::current_user, "Software\\Velmora No Such Key", "x"), "missing key");
    check(!os.read_registry_string(RegistryHive::local_machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                   "Velmora No Such Value"),
          "missing value");

    // Processes: reg.exe writes a value whose text needs quoting; the value
    // read back shows the command line arrived whole.
    const std::string system = os.environment("SystemRoot").value_or("C:\\Windows") + "\\system32";
    // Blanks, quotes and a lone backslash are in here, and a backslash at the end, which must be
    // doubled before the closing quote or it would escape that quote.
    const std::string tricky = "C:\\Oyunlar\\Şehir \"tırnak\" \\ son\\";
    ProcessRequest reg;
    reg.application = system + "\\reg.exe";
    reg.arguments = {"add", "HKCU\\Software\\Velmora Check", "/v", "Yol Şehir", "/t", "REG_SZ", "/d", tricky, "/f"};
    os.start_process(reg);
    std::optional<std::string> written;
    // reg.exe runs on its own, so its result is polled for, up to about 10 seconds. If it never
    // appears, written stays empty and cannot equal tricky.
    for (int i = 0; i < 1000 && !written; ++i) {
        written = os.read_registry_string(RegistryHive::current_user, "Software\\Velmora Check", "Yol Şehir");
        if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    check(written == tricky, "quoted arguments reach reg.exe: " + written.value_or("<none>"));
    reg.arguments = {"delete", "HKCU\\Software\\Velmora Check", "/f"};
    os.start_process(reg);

    const std::string exe = os.executable_path();
    check(exe.size() > 4 && exe.substr(exe.size() - 4) == ".exe", "executable path: " + exe);
    // The folder must exist beforehand, as it is both the child's working folder and the place of
    // its output file.
    std::filesystem::create_directories("C:\\velmora-check-child");
    ProcessRequest child_request;
    child_request.application = exe;
    // Each argument is a quoting case of its own: a blank, nothing at all, backslashes before a
    // quote, and a backslash at the end. In the third, two backslashes and a quote have to travel
    // as five backslashes and a quote, which parse back to two and a literal quote.
    child_request.arguments = {"--child", "C:\\velmora-check-child\\args.txt", "two words", "", "a\\\\\"b", "end\\"};
    child_request.working_folder = "C:\\velmora-check-child";
    // The child gets no share in this console, and Ctrl+C pressed here does not reach it.
    child_request.creation_flags = velmora::platform::DETACHED_PROCESS | velmora::platform::CREATE_NEW_PROCESS_GROUP;
    os.start_process(child_request);
    const std::string args = wait_for(os, "C:\\velmora-check-child\\args.txt");
    check(args == "C:\\velmora-check-child\n[two words]\n[]\n[a\\\\\"b]\n[end\\]\n", "child arguments and folder: " + args);
    child_request.application = work + "\\missing.exe";
    check(contains(error_of([&] { os.start_process(child_request); }), "[WinError 2]"), "missing executable");

    // Shell.
    const std::string refused = error_of([&] { os.open_with_shell(work + "\\no such file.velmora"); });
    check(contains(refused, "[WinError"), "shell refuses a missing file: " + refused);
    // Printed for the reader only; the answer is not counted.
    std::cout << "app id accepted: " << os.set_app_user_model_id("velmora.launcher.desktop.v1") << "\n";
    check(!os.home_folder().empty(), "home folder: " + os.home_folder());
    check(!os.environment("Velmora No Such Variable") && os.environment("PATH"), "environment");

    // Detection, mods folder and game start on the real platform.
    struct : velmora::core::DiagnosticSink {
        // Detection, the mods folder and the launch all append to this text, but it is printed
        // before the last two run, so only detection's lines appear.
        void write(std::string_view piece) override { text.append(piece); }
        std::string text;
    } out;  // the detection's diagnostic lines, printed after its result
    const auto start = std::chrono::steady_clock::now();
    // Whether a game is found depends on the machine, so the result and its time are printed and
    // not checked.
    const auto detected = velmora::launcher::detect_the_bus_directory(os, out);
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::cout << "detection: " << detected.value_or("<none>") << " in " << took << " ms\n" << out.text;

    const std::string game = work + "\\The Bus";
    check(error_of([&] { os.create_folders(game + "\\TheBus\\Content"); }).empty(), "game folder");
    // The folder is passed with a trailing backslash, which must not be doubled in the result, and
    // Paks\~mods has to be created on the way.
    const std::string mods = velmora::launcher::get_game_mods_directory(os, game + "\\TheBus\\Content\\", out);
    check(mods == game + "\\TheBus\\Content\\Paks\\~mods" && os.is_directory(mods), "mods folder: " + mods);
    os.replace_file_atomically(game + "\\TheBus.exe", os.read_file(exe, 64 << 20));
    const auto launched = velmora::launcher::launch_game(os, mods, out, false);
    check(launched.success && launched.message == "The Bus doğrudan başlatıldı: TheBus.exe",
          "launch: " + launched.message);
    // The file turns up here only if the game was started with its own folder as working folder,
    // because child() writes it by a relative name.
    check(wait_for(os, game + "\\started.txt").size() > 0, "game started in its own folder");

    std::cout << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
