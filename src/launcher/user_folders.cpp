/*
 * Derives the launcher's folders from the environment, the home folder and the host's path style.
 * settings_folder is the common base: the log folder uses it outside the plain Linux case, and the
 * downloads folder falls back to it. prepare_settings_file is the one function here that changes
 * the disk; the others work out paths and at most look at what exists.
 */
#include "launcher/user_folders.hpp"

#include <exception>

#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "core/posix_path.hpp"
#include "core/settings_file.hpp"
#include "core/user_dirs.hpp"

namespace velmora::launcher {
namespace {

constexpr const char* APP_FOLDER = "Velmora";
// The installed resources' folder under share/.
constexpr const char* APP_FOLDER_INSTALLED = "velmora";

// $XDG_CONFIG_HOME when it is an absolute path (the XDG rule: anything else
// is ignored), else ~/.config.
std::string config_home(const platform::Platform& platform) {
    // A relative value such as "conf" is passed over like an unset one.
    if (auto configured = platform.environment("XDG_CONFIG_HOME"); configured && core::is_absolute_posix_path(*configured))
        return *configured;
    return core::join_posix_path(platform.home_folder(), ".config");
}

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
std::string state_home(const platform::Platform& platform) {
    if (auto configured = platform.environment("XDG_STATE_HOME"); configured && core::is_absolute_posix_path(*configured))
        return *configured;
    return core::join_posix_path(platform.home_folder(), {".local", "state"});
}

constexpr const char* LOG_FOLDER = "logs";

}  // namespace

// With home /home/u and no variables set this gives /home/u/.local/state/velmora/logs, in lower
// case. With APPDATA=/data it gives /data/Velmora/logs, in the settings folder's spelling.
std::string log_folder(const platform::Platform& platform) {
    const core::PathStyle style = platform.path_style();
    if (style == core::PathStyle::posix && !platform.environment("APPDATA"))
        return core::join_posix_path(state_home(platform), {APP_FOLDER_INSTALLED, LOG_FOLDER});
    return core::join_path(style, settings_folder(platform), LOG_FOLDER);
}

std::string downloads_folder(const platform::Platform& platform) {
    if (std::optional<std::string> known = platform.downloads_folder(); known && platform.is_directory(*known))
        return *known;
    if (platform.path_style() == core::PathStyle::posix) {
        const std::string file = core::join_posix_path(config_home(platform), "user-dirs.dirs");
        try {
            if (platform.file_kind(file) == platform::FileKind::file) {
                // The home folder is passed along because entries in user-dirs.dirs may be written
                // relative to $HOME.
                const std::optional<std::string> folder = core::user_dir_from_file(
                    platform.read_file(file, core::MAX_USER_DIRS_BYTES), "DOWNLOAD", platform.home_folder());
                if (folder && platform.is_directory(*folder)) return *folder;
            }
        } catch (const std::exception&) {
            // Unreadable or too large: as if the desktop named no such folder.
        }
    }
    // Unlike the candidates above, this fallback is not tested for existence.
    return settings_folder(platform);
}

std::string settings_folder(const platform::Platform& platform) {
    const core::PathStyle style = platform.path_style();
    // APPDATA is looked at before the path style, so it wins on both kinds of host. log_folder and
    // former_settings_file test it too and have to stay in step with this order.
    if (std::optional<std::string> appdata = platform.environment("APPDATA"))
        return core::join_path(style, *appdata, APP_FOLDER);
    if (style == core::PathStyle::posix) return core::join_posix_path(config_home(platform), APP_FOLDER);
    return core::join_path(style, platform.home_folder(), APP_FOLDER);
}

std::optional<std::string> former_settings_file(const platform::Platform& platform) {
    if (platform.path_style() != core::PathStyle::posix || platform.environment("APPDATA")) return std::nullopt;
    return core::join_posix_path(platform.home_folder(), {APP_FOLDER, SETTINGS_FILE_NAME});
}

std::string prepare_settings_file(platform::Platform& platform, core::DiagnosticSink& out) {
    const std::string folder = settings_folder(platform);
    try {
        (void)platform.create_folders(folder);
    } catch (const std::exception&) {
        // Shows later as a save error.
    }
    const std::string file = core::join_path(platform.path_style(), folder, SETTINGS_FILE_NAME);
    const std::optional<std::string> former = former_settings_file(platform);
    // An existing new file wins, so later starts do not overwrite saved settings with the former
    // ones. The two paths are equal when XDG_CONFIG_HOME is the home folder itself; there is
    // nothing to move then.
    if (!former || *former == file || platform.exists(file) || !platform.exists(*former)) return file;
    try {
        // The former file is read in full before the replacement begins, so a failed read leaves
        // no new file behind and the next start tries again.
        platform.replace_file_atomically(file, platform.read_file(*former, core::MAX_SETTINGS_FILE_BYTES));
    } catch (const std::exception& error) {
        core::write_diagnostic_line(out, "Config migration error: ", error.what());
    }
    return file;
}

std::string resource_path(const platform::Platform& platform, std::string_view name) {
    const core::PathStyle style = platform.path_style();
    const std::string folder = core::parent_path(style, platform.executable_path());
    std::string beside = core::join_path(style, folder, name);
    // Outside posix hosts the path beside the executable is returned untested.
    if (style != core::PathStyle::posix || platform.exists(beside)) return beside;
    // For /usr/bin/velmora and "icon.png" this gives /usr/share/velmora/icon.png, with the ".."
    // folded away.
    return core::normalize_posix_path(core::join_posix_path(folder, {"..", "share", APP_FOLDER_INSTALLED, name}));
}

}  // namespace velmora::launcher
