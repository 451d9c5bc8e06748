// The dialog that offers a newer launcher: versions, release notes, and a
// button that downloads, verifies and installs the update with live
// progress. Modal over the main window.
//
// On a Linux desktop, where the package manager replaces the launcher, the
// same dialog offers the web site's download page instead: no download, no
// progress, and closing it (a mandatory version included) leaves the
// launcher running.
//
// The dialog is a small state machine. Its phases: offered (as built),
// downloading, failed (a retry starts downloading again), restarting (after
// a verified download, the replacement follows a second later) and closed
// (the window is gone). `apply` is the one place that brings the widgets to
// a phase; the transitions are the update button (start_download), the
// worker's outcome (_on_success, _on_error) and closing.
//
// The object lives as long as its window: the window's close command holds
// it, and is freed when the window is destroyed. What the download's worker
// hands back reaches it only while it lives, and does nothing once the window
// is gone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "launcher/update/auto_updater.hpp"
#include "ui/tk/background.hpp"
#include "ui/services/launcher_context.hpp"
#include "ui/tk/handoff.hpp"
#include "ui/tk/widget.hpp"
#include "ui/update/progress_bar.hpp"

namespace velmora::ui {

// What the dialog uses of the launcher around it.
struct UpdateDialogHost {
    tk::Interp& interp;
    LauncherContext context;  // platform (exit), backend (API_BASE_URL), dialogs, diagnostics
    tk::HandOff handoff;      // the root window's hand-off
};

class LauncherUpdateModal : public std::enable_shared_from_this<LauncherUpdateModal> {
    struct Key {};  // construction only through open()

public:
    enum class Phase { offered, downloading, failed, restarting, closed };

    // Builds the dialog over `parent_root` and shows it at once. The result
    // may be dropped: the window keeps the dialog alive.
    static std::shared_ptr<LauncherUpdateModal> open(const UpdateDialogHost& host, const tk::Widget& parent_root,
                                                     std::shared_ptr<launcher::AutoUpdater> updater,
                                                     const launcher::UpdateInfo& update_info,
                                                     std::string current_version);

    LauncherUpdateModal(Key, const UpdateDialogHost& host, const tk::Widget& parent_root,
                        std::shared_ptr<launcher::AutoUpdater> updater, const launcher::UpdateInfo& update_info,
                        std::string current_version);
    LauncherUpdateModal(const LauncherUpdateModal&) = delete;
    LauncherUpdateModal& operator=(const LauncherUpdateModal&) = delete;

    // Builds the window in the offered phase.
    void create_modal();
    // The window manager's close button.
    void on_close_requested();
    // The update button: starts the download on a worker thread.
    void start_download();
    // One progress report in display units (MB = 1048576 bytes).
    void _update_gui(double pct, double mb_cur, double mb_tot, double speed_mb, std::int64_t eta_sec);
    void _on_success(const std::string& temp_exe);
    void _on_error(const std::string& err_msg);

    Phase phase() const { return modal.exists() ? phase_ : Phase::closed; }
    bool is_downloading() const { return phase_ == Phase::downloading; }
    // On a Linux desktop the package manager brings new versions: the
    // dialog offers the web site's download page instead of a download.
    bool offers_download_page() const { return page_only_; }

    // What the player sees, read-only: each part of the dialog by its role,
    // as the Tk path name of its widget ("" for a part this dialog does not
    // have: "Daha Sonra" of a mandatory update, the progress area of the
    // download-page offer), and the progress bar's state.
    enum class Part {
        window, notes, progress_area, status, metrics, bytes, speed, error_banner, error, buttons, manual, later,
        update,
    };
    std::string path(Part part) const;
    const ModernProgressBar& bar() const { return *progress_bar; }
    // The download's cancellation flag, which outlives the dialog.
    std::shared_ptr<const std::atomic<bool>> cancellation() const { return cancel_event; }
    // Connecting and each wait for data during the download.
    void set_download_timeout(std::chrono::milliseconds timeout) { download_timeout = timeout; }

private:
    // Set at construction.
    tk::Widget parent;
    std::shared_ptr<launcher::AutoUpdater> updater;
    launcher::UpdateInfo info;
    std::string current_version;
    std::string new_version;
    std::string download_url;
    std::string release_notes;
    bool is_mandatory;
    bool page_only_;
    // Shared with the download's worker thread, which may outlive the dialog.
    std::shared_ptr<std::atomic<bool>> cancel_event = std::make_shared<std::atomic<bool>>(false);
    std::chrono::milliseconds download_timeout = launcher::AutoUpdater::DEFAULT_DOWNLOAD_TIMEOUT;

    // Built by create_modal (the progress area and the error banner not for
    // the download-page offer, "Daha Sonra" not for a mandatory update).
    tk::Widget modal, notes_text, progress_container, status_lbl, metrics_frame, bytes_lbl, speed_lbl, error_banner,
        error_lbl, btn_row, secondary_btn, cancel_btn, update_btn;
    std::optional<ModernProgressBar> progress_bar;

    // The window: title, fixed size, modal and transient, centred over the
    // parent, its close button.
    void build_window();
    // Centred over the parent at `width` x `height`.
    void place_over_parent(int width, int height);
    // Grows the dialog where its widgets ask for more than its usual size
    // (a wider font, a larger scaling): room for the widest text of the main
    // button, and for all but three lines of the notes box.
    void fit_to_content();
    void build_header(const tk::Widget& container);
    void build_version_box(const tk::Widget& header);
    void build_notes(const tk::Widget& container);
    void build_progress(const tk::Widget& container, const tk::Widget& before);
    void build_error_banner(const tk::Widget& container);
    void build_buttons(const tk::Widget& container, const tk::Widget& before);
    void build_page_buttons();

    // Brings the widgets to `phase`. Entering downloading empties the bar,
    // restarting fills it green; failed shows `failure_` in the banner and
    // turns the manual button blue for good.
    void apply(Phase phase);
    // A callback that runs `method` on this dialog only while its window
    // exists; `hold` makes it keep the dialog alive (the window's close
    // command, which owns the dialog).
    tk::CommandFn guarded(void (LauncherUpdateModal::*method)(), bool hold = false);
    void close() { apply(Phase::closed); }
    // "Daha Sonra": closes; a running download stops and leaves no file.
    void postpone();
    // The download-page offer's main button: opens the page, then closes.
    void open_download_page();
    void show_figures(double pct, double mb_cur, double mb_tot, double speed_mb, std::int64_t eta_sec);
    void schedule_replacement(const std::string& temp_exe);

    UpdateDialogHost host_;
    Background background_;
    Phase phase_ = Phase::offered;
    std::string failure_;  // the last download's failure, as the banner shows it
    // The verified download's size (bytes) and average speed, shown at the end.
    std::optional<double> final_bytes_;
    double final_speed_mb_ = 0.0;
    // A round per download; ends with the dialog.
    Liveness downloads_;
};

}  // namespace velmora::ui
