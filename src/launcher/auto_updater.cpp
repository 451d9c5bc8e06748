#include "launcher/auto_updater.hpp"

#include "core/diagnostic_line.hpp"
#include "core/version.hpp"
#include "launcher/product.hpp"
#include "launcher/replacement_script.hpp"
#include "launcher/script_paths.hpp"

#ifndef VELMORA_PACKAGED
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
    if (script_form(platform_, temp)) return temp;
    // The replacement script could not name a file in the temporary folder
    // (a user name outside code page 1254, with no short names): a folder
    // beside the executable, when the script can name that one.
    const auto separator = executable_path_.find_last_of("\\/");
    if (separator == std::string::npos) return temp;
    const std::string folder = executable_path_.substr(0, separator + 1) + app_name_ + "_update";
    if (!script_form(platform_, folder)) return temp;
    try {
        platform_.create_folders(folder);
    } catch (const std::exception&) {
        return temp;
    }
    return folder;
}

std::uint64_t seconds_since_1970() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

CreatedFile AutoUpdater::create_leftover(LeftoverKind kind, const std::string& folder, std::uint64_t seconds) const {
    return create_unique_file(platform_, folder,
                              [&](int counter) { return leftover_name(kind, app_name_, seconds, counter); });
}

bool AutoUpdater::apply_update_and_restart(const std::string& new_exe_path, core::DiagnosticSink& out) const {
    if (!is_frozen_) {
        core::write_diagnostic_line(out, "Geliştirici modundasınız. Yeni dosya indirildi: ", new_exe_path);
        return false;
    }
    const std::uint32_t process_id = platform_.process_id();
    // Each path as the script can carry it (its short form when it cannot
    // be written as it is); a path no form carries would make every attempt
    // fail, so the launcher then keeps running.
    const std::string backup_path = executable_path_ + ".old";
    const auto target = script_form(platform_, executable_path_);
    const auto fresh = script_form(platform_, new_exe_path);
    const auto backup = script_form(platform_, backup_path);
    if (!target || !fresh || !backup) {
        const std::string& path = !target ? executable_path_ : !fresh ? new_exe_path : backup_path;
        core::write_diagnostic_line(out, "Updater script başlatılamadı: the path cannot be written into the script: ",
                                    path);
        return false;
    }
    // A new file (a taken name gets a counter, a planted link is never
    // followed). A failure to write the script is not absorbed: nothing is
    // started.
    CreatedFile script =
        create_leftover(LeftoverKind::replacement_script, platform_.temp_folder(), seconds_since_1970());
    const std::string& script_path = script.path;
    script.file->write(replacement_script_bytes(process_id, *target, *fresh, *backup));
    script.file->close();

    platform::ProcessRequest request;
    request.application = "cmd.exe";
    request.arguments = {"/c", script_path};
    request.creation_flags = DETACHED_PROCESS | CREATE_NO_WINDOW;
    request.inherit_handles = false;
    try {
        platform_.start_process(request);
    } catch (const std::exception& e) {
        core::write_diagnostic_line(out, "Updater script başlatılamadı: ", e.what());
        return false;
    }
    platform_.exit_process(0);
    return false;  // not reached: exit_process does not return
}

}  // namespace velmora::launcher
