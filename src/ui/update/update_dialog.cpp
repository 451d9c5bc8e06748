#include "ui/update/update_dialog.hpp"

#include <algorithm>
#include <charconv>

#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "launcher/product.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/kit/shown_address.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"
#include "ui/tk/timer.hpp"
#include "ui/update/update_texts.hpp"

namespace velmora::ui {
namespace {

using namespace update_texts;
using tk::Obj;

constexpr int REPLACEMENT_DELAY_MS = 1000;
constexpr double BYTES_PER_MB = 1048576.0;
// A failure that carries no message of its own.
constexpr const char* UNKNOWN_FAILURE = "Bilinmeyen hata";

// A number rounded to one decimal place, with a point whatever the locale.
std::string one_decimal(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (error != std::errc()) return "0.0";
    return std::string(buffer, end);
}

// What a download ends with: the verified file and the last figures
// reported (bytes and average speed), or the failure's text.
struct DownloadOutcome {
    bool ok = false;
    std::string path;
    std::string failure;
    std::uint64_t bytes = 0;
    double speed = 0.0;
};

// One download as its worker runs it, from copies only.
struct DownloadJob {
    std::shared_ptr<launcher::AutoUpdater> engine;
    platform::Platform* platform;  // lives as long as the process
    std::string url;
    std::string expected_sha256;
    std::shared_ptr<std::atomic<bool>> cancel;
    launcher::ReleaseSignature release;
    std::chrono::milliseconds timeout;

    // Downloads and verifies; `report` gets each progress report whose total
    // is known, in display units (MB = 1048576 bytes). A failure is the
    // outcome's text, never an exception. A download that was cancelled
    // while its last bytes came in leaves no file behind either.
    template <class Report>
    DownloadOutcome run(Report report) const {
        DownloadOutcome outcome;
        auto observer = [&](std::uint64_t downloaded, std::uint64_t total, double speed, std::int64_t eta_sec) {
            outcome.bytes = downloaded;
            outcome.speed = speed;
            if (total == 0) return;
            const double pct = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
            report(pct, static_cast<double>(downloaded) / BYTES_PER_MB, static_cast<double>(total) / BYTES_PER_MB,
                   speed / BYTES_PER_MB, eta_sec);
        };
        try {
            outcome.path = engine->download_update(url, expected_sha256, observer, cancel.get(), timeout, release);
            outcome.ok = true;
            if (cancel->load()) discard(outcome);
        } catch (const std::exception& e) {
            outcome.failure = e.what();
        } catch (...) {
            outcome.failure = UNKNOWN_FAILURE;
        }
        return outcome;
    }

    void discard(DownloadOutcome& outcome) const {
        try {
            platform->remove_file_or_link(outcome.path);
        } catch (const std::exception&) {
            // in use or protected: the temporary files' clean-up knows its name
        }
        outcome = DownloadOutcome{};
        outcome.failure = UNKNOWN_FAILURE;
    }
};

long long whole(double value) {
    if (!(value > -9.0e18 && value < 9.0e18)) return 0;
    return static_cast<long long>(value);  // truncated toward zero
}

}  // namespace

std::shared_ptr<LauncherUpdateModal> LauncherUpdateModal::open(const UpdateDialogHost& host,
                                                               const tk::Widget& parent_root,
                                                               std::shared_ptr<launcher::AutoUpdater> updater,
                                                               const launcher::UpdateInfo& update_info,
                                                               std::string current_version) {
    auto dialog = std::make_shared<LauncherUpdateModal>(Key{}, host, parent_root, std::move(updater), update_info,
                                                        std::move(current_version));
    try {
        dialog->create_modal();
    } catch (...) {
        // A half-built dialog would hold the input grab with nothing to close it.
        if (dialog->modal.valid() && dialog->modal.exists()) dialog->modal.destroy();
        throw;
    }
    return dialog;
}

LauncherUpdateModal::LauncherUpdateModal(Key, const UpdateDialogHost& host, const tk::Widget& parent_root,
                                         std::shared_ptr<launcher::AutoUpdater> updater_,
                                         const launcher::UpdateInfo& update_info, std::string current_version_)
    : parent(parent_root),
      updater(std::move(updater_)),
      info(update_info),
      current_version(std::move(current_version_)),
      new_version(info.version),
      download_url(info.download_url.empty() ? launcher::default_download_address(host.context.backend.api_base_url)
                                             : info.download_url),
      release_notes(info.release_notes),
      is_mandatory(info.is_mandatory),
      page_only_(host.context.platform.path_style() == core::PathStyle::posix),
      host_(host),
      background_(host.handoff, host.context.out, host.context.backend.rest_key) {}

tk::CommandFn LauncherUpdateModal::guarded(void (LauncherUpdateModal::*method)(), bool hold) {
    if (hold)
        return [self = shared_from_this(), method](const tk::CommandArgs&) {
            if (self->modal.exists()) ((*self).*method)();
        };
    return [self = weak_from_this(), method](const tk::CommandArgs&) {
        std::shared_ptr<LauncherUpdateModal> dialog = self.lock();  // kept alive while the method runs
        if (dialog && dialog->modal.exists()) ((*dialog).*method)();
    };
}

std::string LauncherUpdateModal::path(Part part) const {
    const auto of = [](const tk::Widget& w) { return w.valid() ? w.path() : std::string(); };
    switch (part) {
        case Part::window: return of(modal);
        case Part::notes: return of(notes_text);
        case Part::progress_area: return of(progress_container);
        case Part::status: return of(status_lbl);
        case Part::metrics: return of(metrics_frame);
        case Part::bytes: return of(bytes_lbl);
        case Part::speed: return of(speed_lbl);
        case Part::error_banner: return of(error_banner);
        case Part::error: return of(error_lbl);
        case Part::buttons: return of(btn_row);
        case Part::manual: return of(secondary_btn);
        case Part::later: return of(cancel_btn);
        case Part::update: return of(update_btn);
    }
    return {};
}

void LauncherUpdateModal::apply(Phase phase) {
    phase_ = phase;
    if (page_only_) {
        // Offered until it closes: no download, no progress.
        if (phase == Phase::closed && modal.exists()) modal.destroy();
        return;
    }
    const auto button = [&](bool enabled, const char* text, const char* bg, const char* fg) {
        update_btn.configure({"-state", enabled ? "normal" : "disabled", "-text", text, "-bg", bg, "-fg", fg});
    };
    const auto status = [&](const char* text, const char* fg) { status_lbl.configure({"-text", text, "-fg", fg}); };
    switch (phase) {
    case Phase::offered:
        status(STATUS_OFFERED, TEXT_MUTED);
        button(true, UPDATE_BUTTON_TEXT, ACCENT_AMBER, TEXT_DARK);
        break;
    case Phase::downloading:
        host_.interp("pack", "forget", error_banner.path());
        button(false, DOWNLOADING_BUTTON_TEXT, BG_BUSY_BUTTON, TEXT_MUTED);
        status(STATUS_DOWNLOADING, ACCENT_AMBER_DARK);
        progress_bar->set_progress(0, ACCENT_AMBER);
        break;
    case Phase::failed:
        status(STATUS_FAILED, ACCENT_RED);
        error_lbl.configure({"-text", failure_});
        error_banner.pack({"-fill", "x", "-pady", Obj::list({0, px(8)}), "-side", "bottom", "-after", btn_row.path()});
        button(true, RETRY_BUTTON_TEXT, ACCENT_AMBER, TEXT_DARK);
        secondary_btn.configure({"-bg", ACCENT_BLUE, "-fg", TEXT_ON_ACCENT});
        fit_to_content();
        break;
    case Phase::restarting:
        progress_bar->set_progress(100, ACCENT_GREEN);
        if (final_bytes_) show_figures(100, *final_bytes_ / BYTES_PER_MB, *final_bytes_ / BYTES_PER_MB, final_speed_mb_, 0);
        status(STATUS_DONE, ACCENT_GREEN_DARK);
        button(false, RESTARTING_BUTTON_TEXT, ACCENT_GREEN, TEXT_ON_ACCENT);
        break;
    case Phase::closed:
        if (modal.exists()) modal.destroy();
        break;
    }
}

void LauncherUpdateModal::on_close_requested() {
    const auto keep = shared_from_this();  // destroying the window frees the dialog
    tk::Dialogs& dialogs = host_.context.dialogs;
    if (page_only_) {
        // Nothing runs, and a mandatory version still lets the launcher run.
        apply(Phase::closed);
        return;
    }
    if (phase_ == Phase::downloading) {
        if (dialogs.ask_yes_no(CANCEL_QUESTION_TITLE, CANCEL_QUESTION, modal.path())) {
            cancel_event->store(true);
            apply(Phase::closed);
        }
        return;
    }
    if (is_mandatory) {
        if (dialogs.ask_yes_no(LEAVE_QUESTION_TITLE, LEAVE_QUESTION, modal.path())) {
            platform::Platform& platform = host_.context.platform;
            parent.destroy();
            platform.exit_process(0);
        }
        return;
    }
    apply(Phase::closed);
}

void LauncherUpdateModal::postpone() {
    // A download's result would find no window: it stops, and its file goes.
    if (phase_ == Phase::downloading) cancel_event->store(true);
    apply(Phase::closed);
}

void LauncherUpdateModal::open_download_page() {
    if (host_.context.dialogs.open_url(launcher::download_page_address(host_.context.backend.api_base_url)))
        apply(Phase::closed);
}

void LauncherUpdateModal::start_download() {
    if (page_only_ || phase_ == Phase::downloading) return;
    cancel_event->store(false);
    apply(Phase::downloading);

    // The worker touches no widget: progress and outcome come back through
    // the hand-off while this dialog lives. It listens to the dialog's own
    // cancellation flag, which closing during the download raises.
    const Round round = downloads_.renew();
    final_bytes_.reset();
    LauncherUpdateModal* self = this;  // there while the round is current: the round ends with the dialog
    const DownloadJob job{updater, &host_.context.platform, download_url, info.sha256_hash, cancel_event,
                          launcher::ReleaseSignature{info.version, info.signature}, download_timeout};
    background_.run(
        round, "Update download error: ",
        [job, background = background_, round, self] {
            return job.run([&](double pct, double mb_cur, double mb_tot, double speed_mb, std::int64_t eta_sec) {
                background.deliver(round, [self, pct, mb_cur, mb_tot, speed_mb, eta_sec] {
                    self->_update_gui(pct, mb_cur, mb_tot, speed_mb, eta_sec);
                });
            });
        },
        [self](const DownloadOutcome& outcome) {
            if (outcome.ok) {
                self->final_bytes_ = static_cast<double>(outcome.bytes);
                self->final_speed_mb_ = outcome.speed / BYTES_PER_MB;
                self->_on_success(outcome.path);
            } else {
                self->_on_error(outcome.failure);
            }
        });
}

void LauncherUpdateModal::_update_gui(double pct, double mb_cur, double mb_tot, double speed_mb,
                                      std::int64_t eta_sec) {
    if (!modal.exists() || page_only_) return;
    progress_bar->set_progress(pct, ACCENT_AMBER);
    show_figures(pct, mb_cur, mb_tot, speed_mb, eta_sec);
}

void LauncherUpdateModal::show_figures(double pct, double mb_cur, double mb_tot, double speed_mb,
                                       std::int64_t eta_sec) {
    bytes_lbl.configure({"-text", one_decimal(mb_cur) + " MB / " + one_decimal(mb_tot) + " MB (%" +
                                      std::to_string(whole(pct)) + ")"});
    speed_lbl.configure(
        {"-text", "⚡ " + one_decimal(speed_mb) + " MB/s • Kalan: ~" + std::to_string(eta_sec) + " sn"});
}

void LauncherUpdateModal::_on_success(const std::string& temp_exe) {
    if (!modal.exists() || page_only_) return;  // no window, no replacement: the file stays where it is
    apply(Phase::restarting);
    schedule_replacement(temp_exe);
}

// One second after a verified download, on the root window's clock: it runs
// even when the dialog has been closed meanwhile, but not once the root
// window is gone. A false result leaves the dialog as it is; an error is a
// handler error like any other.
void LauncherUpdateModal::schedule_replacement(const std::string& temp_exe) {
    after_ms(host_.interp, REPLACEMENT_DELAY_MS,
             [engine = updater, temp_exe, version = info.version, &out = host_.context.out,
              root_handoff = host_.handoff] {
                 if (!root_handoff.alive()) return;
                 engine->apply_update_and_restart(temp_exe, version, out);
             });
}

void LauncherUpdateModal::_on_error(const std::string& err_msg) {
    if (!modal.exists() || page_only_) return;
    // Addresses lose their query and fragment (a signed address carries its
    // token there); the banner keeps to four lines, the whole message goes
    // to the diagnostic line.
    const std::string message = without_address_queries(err_msg);
    core::write_diagnostic_line(host_.context.out, "Update download error: ", message);
    const tk::Obj banner_font = tk::font(8, true);
    const int hint_lines = wrapped_lines(host_.interp, banner_font, MANUAL_HINT, px(ERROR_WRAP));
    const std::string error = cut_to_lines(host_.interp, banner_font, "Hata: " + message, px(ERROR_WRAP),
                                           std::max(1, ERROR_LINES - hint_lines));
    failure_ = error + "\n" + MANUAL_HINT;
    apply(Phase::failed);
}

}  // namespace velmora::ui
