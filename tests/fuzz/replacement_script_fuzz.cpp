// The replacement script for any two paths a Windows file system can hold
// (first line: the launcher's path, second: the new file's) and a version
// (third line; one the updater would refuse is replaced by a plain one):
// code page 1254 bytes only, CR LF line ends, the same lines as for any other
// values, and each path standing whole inside its quotes.
#include "core/cp1254.hpp"
#include "fuzz_check.hpp"
#include "launcher/update/replacement_script.hpp"

namespace {

// The characters Windows refuses in a path are taken out of the input.
std::string as_windows_path(const std::string& text) {
    std::string path;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && std::string_view("\"<>|*?").find(c) == std::string_view::npos)
            path += c;
    return path;
}

std::size_t count_lines(const std::string& bytes) {
    std::size_t lines = 0;
    for (char c : bytes) lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const auto fields = fuzz::input_fields(fuzz::input_text(data, size), 3);
    launcher::ReplacementScript script;
    script.process_id = 4242;
    script.target_exe = as_windows_path(fields[0]);
    script.new_exe = as_windows_path(fields[1]);
    script.new_version = launcher::is_marker_version(fields[2]) ? fields[2] : "v1.2.0";
    script.health_marker = "C:\\Temp\\Velmora_Launcher_updater_1.ok";
    script.failure_marker = "C:\\Temp\\Velmora_Launcher_updater_1.failed";
    const std::string& target = script.target_exe;
    const std::string& fresh = script.new_exe;
    const std::string bytes = launcher::replacement_script_bytes(script);
    static const std::size_t expected_lines = [] {
        launcher::ReplacementScript plain;
        plain.target_exe = "C:\\a.exe";
        plain.new_exe = "C:\\b.exe";
        plain.new_version = "v1";
        return count_lines(launcher::replacement_script_bytes(plain));
    }();

    FUZZ_CHECK(count_lines(bytes) == expected_lines, "paths add no lines");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        FUZZ_CHECK(byte != 0x81 && byte != 0x8D && byte != 0x8E && byte != 0x8F && byte != 0x90 && byte != 0x9D &&
                       byte != 0x9E,
                   "no byte outside code page 1254");
        if (byte == '\n') FUZZ_CHECK(i > 0 && bytes[i - 1] == '\r', "every line ends in CR LF");
        if (byte == '\r') FUZZ_CHECK(i + 1 < bytes.size() && bytes[i + 1] == '\n', "no CR on its own");
    }
    const std::string target_line = "\r\nset TARGET_EXE=\"" + core::utf8_to_cp1254(target) + "\"\r\n";
    const std::string new_line = "\r\nset NEW_EXE=\"" + core::utf8_to_cp1254(fresh) + "\"\r\n";
    FUZZ_CHECK(bytes.find(target_line) != std::string::npos, "the launcher's path stands whole in its quotes");
    FUZZ_CHECK(bytes.find(new_line) != std::string::npos, "the new file's path stands whole in its quotes");
    FUZZ_CHECK(bytes.find("\r\nset NEW_VERSION=" + script.new_version + "\r\n") != std::string::npos,
               "the version stands whole on its line");
    return 0;
}
