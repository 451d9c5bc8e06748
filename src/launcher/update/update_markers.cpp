#include "launcher/update/update_markers.hpp"

#include "launcher/update/script_paths.hpp"

namespace velmora::launcher {

std::string marker_name(std::string_view script_name, LeftoverKind kind) {
    const std::string extension = leftover_name(kind, "", 0);  // "_updater_0<extension>"
    const std::size_t dot = script_name.rfind('.');
    std::string name(script_name.substr(0, dot));
    name += extension.substr(extension.rfind('.'));
    return name;
}

bool is_marker_name(std::string_view name, LeftoverKind kind, std::string_view app_name) {
    return leftover_kind(name, app_name) == kind;
}

bool is_marker_version(std::string_view version) {
    if (version.empty() || version.size() > MAX_MARKER_VERSION_LENGTH) return false;
    for (char c : version) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '-' && c != '+' && c != '_') return false;
    }
    return true;
}

std::string update_files_folder(const platform::Platform& platform, std::string_view executable_path,
                                std::string_view app_name) {
    std::string temp = platform.temp_folder();
    if (script_form(platform, temp)) return temp;
    // The replacement script cannot name a file in the temporary folder (a
    // user name outside code page 1254, with no short names): a folder
    // beside the executable, when the script can name that one.
    const auto separator = executable_path.find_last_of("\\/");
    if (separator == std::string_view::npos) return temp;
    std::string folder(executable_path.substr(0, separator + 1));
    folder += app_name;
    folder += "_update";
    return script_form(platform, folder) ? folder : temp;
}

}  // namespace velmora::launcher
