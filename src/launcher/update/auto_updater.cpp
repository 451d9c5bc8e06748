/*
 * Sets up the updater's fixed state and carries out the final step of an update, handing over to a
 * command script. The constructor settles the addresses, version and executable path that the
 * later calls share. Applying an update first checks that every path and the version can be
 * written into the script, then creates and fills the script file, starts it and ends this
 * process. On each path that returns, the launcher simply keeps running.
 */
#include "launcher/update/auto_updater.hpp"

#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "core/version.hpp"
#include "launcher/product.hpp"
#include "launcher/update/replacement_script.hpp"
#include "launcher/update/script_paths.hpp"
#include "launcher/update/update_markers.hpp"

#ifndef VELMORA_PACKAGED
// A build that does not define this counts as a development build, in which
// apply_update_and_restart replaces nothing by default.
#define VELMORA_PACKAGED 0
#endif

namespace velmora::launcher {

const char* const DEFAULT_RELEASE_NOTES =
    "• Performans iyileştirmeleri\n"
    "• Hata düzeltmeleri\n"
    "• Güvenlik güncellemeleri";

bool is_packaged_build() { return VELMORA_PACKAGED != 0; }

AutoUpdater::AutoUpdater(platform::Platform& platform, const BackendConfig& config, std::string_view current_version,
                         std::optional<std::string> version_api_url, std::string app_name, bool is_frozen)
    : platform_(platform),
      site_url_(config.site_url),
      current_version_(core::strip_blanks(current_version)),
      version_api_url_(version_api_url ? std::move(*version_api_url) : version_address(config.site_url)),
      app_name_(std::move(app_name)),
      is_frozen_(is_frozen),
      // The file an update replaces: the running executable, in either kind
      // of build.
      executable_path_(platform.executable_path()),
      update_public_key_(config.update_public_key) {}

std::string AutoUpdater::update_download_folder() const {
    const std::string temp = platform_.temp_folder();
    const std::string folder = update_files_folder(platform_, executable_path_, app_name_);
    // The temporary folder is used as it is; only the alternative beside the executable may have
    // to be created.
    if (folder == temp) return temp;
    try {
        platform_.create_folders(folder);
    } catch (const std::exception&) {
        // Failure to create the folder is not reported: the download falls back to the temporary
        // folder.
        return temp;
    }
    return folder;
}

std::uint64_t seconds_since_1970() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

CreatedFile AutoUpdater::create_leftover(LeftoverKind kind, const std::string& folder, std::uint64_t seconds) const {
    // The lambda gives the name for each counter, and create_unique_file calls it until a name is
    // free, so kind, application name and stamp stay the same across attempts.
    return create_unique_file(platform_, folder,
                              [&](int counter) { return leftover_name(kind, app_name_, seconds, counter); });
}

bool AutoUpdater::apply_update_and_restart(const std::string& new_exe_path, const std::string& version,
                                           core::DiagnosticSink& out) const {
    if (!is_frozen_) {
        core::write_diagnostic_line(out, "Geliştirici modundasınız. Yeni dosya indirildi: ", new_exe_path);
        return false;
    }
    // Each path as the script can carry it (its short form when it cannot
    // be written as it is); a path no form carries would make every attempt
    // fail, so the launcher then keeps running. The version goes into the
    // failure marker, so it must stand in the script unchanged too.
    ReplacementScript script;
    script.process_id = platform_.process_id();
    // The backup lies in the executable's own folder, so moving the old file there is a rename
    // within one volume.
    const std::string backup_path = executable_path_ + ".old";
    const std::string marker_folder = update_files_folder(platform_, executable_path_, app_name_);
    const auto target = script_form(platform_, executable_path_);
    const auto fresh = script_form(platform_, new_exe_path);
    const auto backup = script_form(platform_, backup_path);
    const auto markers = script_form(platform_, marker_folder);
    if (!target || !fresh || !backup || !markers) {
        // The tests run in the same order as the condition above, so the message names the first
        // path that has no usable form.
        const std::string& path = !target ? executable_path_ : !fresh ? new_exe_path : !backup ? backup_path
                                                                                              : marker_folder;
        core::write_diagnostic_line(out, "Updater script başlatılamadı: the path cannot be written into the script: ",
                                    path);
        return false;
    }
    // Like the path checks, this comes before the script file is created, so a refusal leaves no
    // file behind.
    if (!is_marker_version(version)) {
        core::write_diagnostic_line(
            out, "Updater script başlatılamadı: the version cannot be written into the script: ", version);
        return false;
    }
    // A new file (a taken name gets a counter, a planted link is never
    // followed). A failure to write the script is not absorbed: nothing is
    // started.
    CreatedFile created =
        create_leftover(LeftoverKind::replacement_script, platform_.temp_folder(), seconds_since_1970());
    // The name is read back from the created file because a counter may have been added: if
    // "Velmora_Launcher_updater_1700000000.bat" is taken, the script becomes
    // "Velmora_Launcher_updater_1700000000_1.bat". Both marker names are derived from it, which
    // ties them to this one script.
    const std::string script_name = core::last_component(platform_.path_style(), created.path);
    const core::PathStyle style = platform_.path_style();
    script.target_exe = *target;
    script.new_exe = *fresh;
    script.backup_exe = *backup;
    script.new_version = version;
    script.health_seconds = health_check_seconds_;
    script.health_marker = core::join_path(style, *markers, marker_name(script_name, LeftoverKind::health_marker));
    script.failure_marker = core::join_path(style, *markers, marker_name(script_name, LeftoverKind::failure_marker));
    created.file->write(replacement_script_bytes(script));
    // Closing must come before the start, so that cmd.exe finds the whole script on disk and no
    // open handle in its way.
    created.file->close();
    return start_script(created.path, out);
}

bool AutoUpdater::start_script(const std::string& script_path, core::DiagnosticSink& out) const {
    platform::ProcessRequest request;
    request.application = "cmd.exe";
    request.arguments = {"/c", script_path};
    // Detached, the script does not depend on this process's console and can go on after the
    // launcher has ended.
    request.creation_flags = DETACHED_PROCESS | CREATE_NO_WINDOW;
    // Inherited handles would keep the launcher's open files in use for as long as the script
    // runs.
    request.inherit_handles = false;
    try {
        platform_.start_process(request);
    } catch (const std::exception& e) {
        core::write_diagnostic_line(out, "Updater script başlatılamadı: ", e.what());
        return false;
    }
    // Reached only once the script has started. The process has to end here because the script was
    // given its id, and Windows does not let a running executable be overwritten.
    platform_.exit_process(0);
    return false;  // not reached: exit_process does not return
}

}  // namespace velmora::launcher
