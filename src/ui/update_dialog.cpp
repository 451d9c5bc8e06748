/*
 * Shows an offered update in a modal Tk window and carries it from the offer through the download
 * to the restart. open builds the window, after which the buttons drive it: start_download runs
 * the engine on a detached thread, whose progress and outcome are posted through the hand-off to
 * _update_gui, _on_success or _on_error. Two pieces of state tie this together: is_downloading,
 * which decides what closing means and blocks a second start, and cancel_event, the flag shared
 * with the worker. A success schedules the replacement of the launcher, while a failure shows a
 * banner and turns the main button into a retry.
 */
#include "ui/update_dialog.hpp"

#include <algorithm>
#include <charconv>
#include <thread>

#include "core/diagnostic_line.hpp"
#include "core/utf8.hpp"
#include "launcher/product.hpp"
#include "ui/shown_address.hpp"
#include "ui/text_fit.hpp"
#include "ui/theme.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;
using tk::Widget;

// Also used for centring the window over its parent, so both uses must keep to the same numbers.
constexpr int DIALOG_WIDTH = 540;
constexpr int DIALOG_HEIGHT = 510;
// How long the finished state can be seen before the launcher is replaced.
constexpr int REPLACEMENT_DELAY_MS = 1000;
// 1024 * 1024. The worker divides both the sizes and the speed by it before posting them.
constexpr double BYTES_PER_MB = 1048576.0;

// Literal colours of this dialog.
constexpr const char* PANEL_BG = "#f8fafc";
constexpr const char* TRACK_COLOR = "#e2e8f0";
// Background of the main button while a download runs; start_download sets it and _on_error puts
// the amber back.
constexpr const char* BUSY_BUTTON_BG = "#e2e8f0";
constexpr const char* MANUAL_BUTTON_BG = "#f1f5f9";
constexpr const char* MANUAL_BUTTON_ACTIVE_BG = "#e2e8f0";
constexpr const char* ERROR_BORDER = "#fca5a5";
constexpr const char* WHITE = "#ffffff";

constexpr const char* WINDOW_TITLE = "Yeni Güncelleme Mevcut • Velmora";
constexpr const char* HEADING_TEXT = "✨ Yeni Güncelleme Yayınlandı!";
constexpr const char* MANDATORY_BADGE_TEXT = "⚡ Zorunlu Güncelleme";
constexpr const char* DESCRIPTION_TEXT =
    "Velmora Başlatıcı için yeni özellikler ve güvenlik iyileştirmeleri içeren güncel sürüm hazır.";
constexpr const char* NOTES_HEADING_TEXT = "📋 Sürüm Değişiklikleri ve Yenilikler:";
constexpr const char* STATUS_OFFERED = "Otomatik güncellemeye başlamak için butona tıklayınız.";
constexpr const char* STATUS_DOWNLOADING = "📥 Güncel başlatıcı indiriliyor...";
constexpr const char* STATUS_DONE = "✅ İndirme tamamlandı! Başlatıcı güncellenip açılıyor...";
constexpr const char* STATUS_FAILED = "❌ İndirme sırasında bir hata oluştu.";
constexpr const char* MANUAL_HINT =
    "Manuel indirme butonunu kullanarak doğrudan web sitemizden güncel sürümü indirebilirsiniz.";
constexpr const char* MANUAL_BUTTON_TEXT = "🌐 Manuel İndir";
constexpr const char* LATER_BUTTON_TEXT = "Daha Sonra";
constexpr const char* UPDATE_BUTTON_TEXT = "🚀  Otomatik Güncelle ve Yeniden Başlat";
constexpr const char* DOWNLOADING_BUTTON_TEXT = "⏳  İndiriliyor...";
constexpr const char* RESTARTING_BUTTON_TEXT = "🚀  Yeniden Başlatılıyor...";
constexpr const char* RETRY_BUTTON_TEXT = "🔄  Tekrar Dene";
constexpr const char* CANCEL_QUESTION_TITLE = "İndirmeyi İptal Et";
constexpr const char* CANCEL_QUESTION = "Güncelleme indiriliyor. İptal etmek istediğinize emin misiniz?";
constexpr const char* LEAVE_QUESTION_TITLE = "Zorunlu Güncelleme";
constexpr const char* LEAVE_QUESTION =
    "Bu güncelleme launcher'ın çalışması için zorunludur. Çıkmak istiyor musunuz?";
// The error banner: its wrap width and most lines.
constexpr int ERROR_WRAP = 450;
// The manual hint counts toward these lines, and the error message gets what it leaves over.
constexpr int ERROR_LINES = 4;
// Release notes longer than this many characters are cut.
constexpr std::size_t MAX_NOTES_CHARS = 20000;

// A failure that carries no message of its own.
constexpr const char* UNKNOWN_FAILURE = "Bilinmeyen hata";

// A number rounded to one decimal place, with a point whatever the locale.
std::string one_decimal(double value) {
    // Ample for sizes and speeds: 3.14159 becomes "3.1". A value such as 1e80 has more digits in
    // fixed form than fit, to_chars reports an error, and "0.0" is returned.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (error != std::errc()) return "0.0";
    // to_chars writes no terminating zero, so the end pointer marks the length.
    return std::string(buffer, end);
}

// The notes as shown: trimmed, and cut after MAX_NOTES_CHARS characters
// with "…".
std::string shown_release_notes(const std::string& notes) {
    // A view into the caller's string, trimmed before the counting starts so that blank space at
    // the ends does not use up the limit.
    const std::string_view text = core::strip_whitespace(notes);
    std::size_t chars = 0, pos = 0;
    // Counts characters but moves by their byte length, so the cut cannot split a multi-byte
    // character. A Turkish letter of two bytes counts as one.
    while (pos < text.size() && chars < MAX_NOTES_CHARS) {
        pos += core::decode_utf8_at(text, pos).length;
        ++chars;
    }
    // Reached with the whole text consumed, also when it has exactly 20000 characters; the
    // ellipsis therefore appears only if something was dropped.
    if (pos >= text.size()) return std::string(text);
    return std::string(text.substr(0, pos)) + ELLIPSIS;
}

// Turns the percentage into a whole number for display, so 99.9 gives 99.
long long whole(double value) {
    // Converting a double that does not fit into the integer type is undefined, so such values
    // give 0. The test is written as a negated range because NaN fails both comparisons and is
    // caught as well.
    if (!(value > -9.0e18 && value < 9.0e18)) return 0;
    return static_cast<long long>(value);  // truncated toward zero
}

// Runs `fn` once, `delay_ms` from now, on the user-interface thread. The
// command deletes itself when it fires.
void after_once(tk::Interp& interp, int delay_ms, std::function<void()> fn) {
    // The command's name is known only once interp.command has returned, yet the function passed
    // to it needs that name. The shared string bridges this: it is captured empty and filled in
    // before the timer is set.
    auto name = std::make_shared<std::string>();
    Obj command = interp.command([&interp, name, fn = std::move(fn)](const tk::CommandArgs&) {
        interp("rename", *name, "");
        fn();
    });
    *name = command.str();
    // Tcl evaluates the argument as a script, so the name is passed as a one-element list and
    // stays a single word.
    interp("after", delay_ms, Obj::list({command}));
}

}  // namespace

// Creation has two stages because create_modal uses shared_from_this and weak_from_this, which
// work only once a shared_ptr owns the object. The constructor could not do that work.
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
        // The caller still gets the original error after the window has been removed.
        throw;
    }
    // The caller may drop this pointer: the close command made in create_modal holds the dialog
    // too, so it lives at least as long as that command.
    return dialog;
}

// The version, address, notes and mandatory flag are read from the member info, not from the
// parameter, so info must stay declared before them in the class. An update that names no download
// address gets the default one for the configured backend.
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
      host_(host) {}

// Wraps a method as a widget command that holds the dialog weakly, so a button does not keep it
// alive. The command does nothing when the dialog is gone or its window has been destroyed.
tk::CommandFn LauncherUpdateModal::guarded(void (LauncherUpdateModal::*method)()) {
    return [self = weak_from_this(), method](const tk::CommandArgs&) {
        std::shared_ptr<LauncherUpdateModal> dialog = self.lock();  // kept alive while the method runs
        if (dialog && dialog->modal.exists()) ((*dialog).*method)();
    };
}

// Creation order and packing order differ here. The progress area and the buttons are created last
// but packed ahead of the header with -before, since the packer serves widgets in list order when
// room is short.
void LauncherUpdateModal::create_modal() {
    tk::Interp& interp = host_.interp;

    // 1. The window: modal, transient for the main window, fixed size.
    modal = Widget::create(interp, "toplevel", parent, {"-bg", BG_CARD});
    interp("wm", "title", modal.path(), WINDOW_TITLE);
    interp("wm", "geometry", modal.path(), std::to_string(DIALOG_WIDTH) + "x" + std::to_string(DIALOG_HEIGHT));
    interp("wm", "resizable", modal.path(), 0, 0);
    interp("wm", "transient", modal.path(), parent.path());
    // Keeps pointer input away from the launcher's other windows until this one is destroyed.
    interp("grab", "set", modal.path());

    // 2. Centred over the parent; a parent smaller than the dialog shares its top-left corner.
    interp("update", "idletasks");
    // Read after the idle work above, so that the parent's figures are up to date. winfo answers
    // in text, hence the conversion.
    const int pw = std::stoi(interp("winfo", "width", parent.path()).str());
    const int ph = std::stoi(interp("winfo", "height", parent.path()).str());
    const int px = std::stoi(interp("winfo", "rootx", parent.path()).str());
    const int py = std::stoi(interp("winfo", "rooty", parent.path()).str());
    // With the parent at 200 and 1000 wide, x is 200 + (1000 - 540) / 2 = 430. A parent 400 wide
    // gives a negative half, which max turns into 0, so x is 200.
    const int x = px + std::max(0, (pw - DIALOG_WIDTH) / 2);
    const int y = py + std::max(0, (ph - DIALOG_HEIGHT) / 2);
    interp("wm", "geometry", modal.path(),
           std::to_string(DIALOG_WIDTH) + "x" + std::to_string(DIALOG_HEIGHT) + "+" + std::to_string(x) + "+" +
               std::to_string(y));

    // 3. The close button. Its command holds the dialog and is freed with the window.
    Obj close = interp.command(
        [self = shared_from_this()](const tk::CommandArgs&) {
            if (self->modal.exists()) self->on_close_requested();
        },
        modal.path());
    // A one-element list, so that Tk, which evaluates this as a script, takes the command name as
    // one word.
    interp("wm", "protocol", modal.path(), "WM_DELETE_WINDOW", Obj::list({close}));

    // 4. The widgets, top to bottom.
    Widget container = Widget::create(interp, "frame", modal, {"-bg", BG_CARD, "-padx", 28, "-pady", 24});
    container.pack({"-fill", "both", "-expand", 1});

    Widget header_frame = Widget::create(interp, "frame", container, {"-bg", BG_CARD});
    // A two-element list pads the two sides separately, here nothing above and 12 below.
    header_frame.pack({"-fill", "x", "-pady", Obj::list({0, 12})});
    Widget title_row = Widget::create(interp, "frame", header_frame, {"-bg", BG_CARD});
    title_row.pack({"-fill", "x"});
    Widget::create(interp, "label", title_row,
                   {"-text", HEADING_TEXT, "-font", tk::font(14, true), "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-side", "left"});
    if (is_mandatory)
        Widget::create(interp, "label", title_row,
                       {"-text", MANDATORY_BADGE_TEXT, "-font", tk::font(8, true), "-bg", ACCENT_RED_BG, "-fg",
                        ACCENT_RED, "-padx", 8, "-pady", 2})
            .pack({"-side", "right"});
    Widget::create(interp, "label", header_frame,
                   {"-text", DESCRIPTION_TEXT, "-font", tk::font(9), "-bg", BG_CARD, "-fg", TEXT_MUTED,
                    "-wraplength", 480, "-justify", "left"})
        .pack({"-anchor", "w", "-pady", Obj::list({4, 8})});

    Widget badge_box = Widget::create(interp, "frame", header_frame,
                                      {"-bg", PANEL_BG, "-bd", 1, "-relief", "solid", "-highlightbackground",
                                       BORDER_COLOR, "-padx", 12, "-pady", 5});
    badge_box.pack({"-anchor", "w"});
    Widget::create(interp, "label", badge_box,
                   {"-text", "Mevcut: " + current_version, "-font", tk::font(8, true), "-bg", PANEL_BG, "-fg",
                    TEXT_MUTED})
        .pack({"-side", "left"});
    Widget::create(interp, "label", badge_box,
                   {"-text", " ➔ ", "-font", tk::font(9, true), "-bg", PANEL_BG, "-fg", TEXT_LIGHT})
        .pack({"-side", "left", "-padx", 4});
    Widget::create(interp, "label", badge_box,
                   {"-text", "Yeni: " + new_version, "-font", tk::font(8, true), "-bg", ACCENT_GREEN_BG, "-fg",
                    ACCENT_GREEN_DARK, "-padx", 6, "-pady", 1})
        .pack({"-side", "left"});

    Widget::create(interp, "label", container,
                   {"-text", NOTES_HEADING_TEXT, "-font", tk::font(9, true), "-bg", BG_CARD, "-fg", TEXT_BODY})
        .pack({"-anchor", "w", "-pady", Obj::list({10, 4})});

    // The part of the container packed with expand: it takes the spare height and is the first to
    // give way, as it comes last in the packing order.
    Widget notes_frame = Widget::create(interp, "frame", container,
                                        {"-bg", PANEL_BG, "-bd", 1, "-relief", "solid", "-highlightbackground",
                                         BORDER_COLOR, "-padx", 10, "-pady", 8});
    notes_frame.pack({"-fill", "both", "-expand", 1});
    Widget scrollbar = Widget::create(interp, "scrollbar", notes_frame, {"-orient", "vertical", "-bd", 0});
    // Packed ahead of the text box, so a narrow row takes width from the text and not from the
    // scrollbar.
    scrollbar.pack({"-side", "right", "-fill", "y"});
    notes_text = Widget::create(interp, "text", notes_frame,
                                {"-font", tk::font(9), "-bg", PANEL_BG, "-fg", TEXT_BODY, "-bd", 0,
                                 "-highlightthickness", 0, "-wrap", "word", "-height", 5, "-yscrollcommand",
                                 Obj::list({scrollbar.path(), "set"})});
    // The other half of the link: the text already reports to the scrollbar, and now the scrollbar
    // can move the text. It needs the text's path and so comes after its creation.
    scrollbar.configure({"-command", Obj::list({notes_text.path(), "yview"})});
    // Server text: one argument of its own, never part of a script; a huge
    // one is cut, so the text box stays quick.
    interp(notes_text.path(), "insert", "1.0", shown_release_notes(release_notes));
    // Comes after the insert, because a disabled text widget ignores insertions made by the
    // program too.
    notes_text.configure({"-state", "disabled"});
    notes_text.pack({"-side", "left", "-fill", "both", "-expand", 1});

    // Packed from the bottom, ahead of the notes: when room runs short, the
    // notes box shrinks, never the progress area or the buttons.
    progress_container = Widget::create(interp, "frame", container, {"-bg", BG_CARD, "-pady", 10});
    // Placed ahead of the header in the packing order and against the bottom edge, so its height
    // is set aside before the header and the notes get theirs.
    progress_container.pack({"-fill", "x", "-side", "bottom", "-before", header_frame.path()});
    status_lbl = Widget::create(interp, "label", progress_container,
                                {"-text", STATUS_OFFERED, "-font", tk::font(8, true), "-bg", BG_CARD, "-fg",
                                 TEXT_MUTED});
    status_lbl.pack({"-anchor", "w", "-pady", Obj::list({0, 4})});
    progress_bar.emplace(interp, progress_container, 480, 9, TRACK_COLOR, ACCENT_AMBER);
    progress_bar->pack({"-fill", "x"});
    metrics_frame = Widget::create(interp, "frame", progress_container, {"-bg", BG_CARD});
    metrics_frame.pack({"-fill", "x", "-pady", Obj::list({4, 0})});
    // Shown until the first progress report with a known total size arrives.
    bytes_lbl = Widget::create(interp, "label", metrics_frame,
                               {"-text", "0.0 MB (%0)", "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED});
    bytes_lbl.pack({"-side", "left"});
    speed_lbl = Widget::create(interp, "label", metrics_frame,
                               {"-text", "", "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED});
    speed_lbl.pack({"-side", "right"});

    // Hidden until a download fails.
    error_banner = Widget::create(interp, "frame", container,
                                  {"-bg", ACCENT_RED_BG, "-bd", 1, "-relief", "solid", "-highlightbackground",
                                   ERROR_BORDER, "-padx", 10, "-pady", 6});
    error_lbl = Widget::create(interp, "label", error_banner,
                               {"-text", "", "-font", tk::font(8, true), "-bg", ACCENT_RED_BG, "-fg", ACCENT_RED,
                                "-wraplength", 450, "-justify", "left"});
    // Packed inside the banner already, but stays out of sight because the banner itself is not
    // packed until _on_error does it.
    error_lbl.pack({"-anchor", "w"});

    // First in the packing order, so the buttons always get their room.
    btn_row = Widget::create(interp, "frame", container, {"-bg", BG_CARD, "-pady", 6});
    // Goes in front of the progress area, so the final packing order is buttons, progress area,
    // header, notes heading, notes. Both bottom parts stack upward, with the buttons lowest.
    btn_row.pack({"-fill", "x", "-side", "bottom", "-before", progress_container.path()});
    secondary_btn = Widget::create(interp, "button", btn_row,
                                   {"-text", MANUAL_BUTTON_TEXT, "-font", tk::font(9, true), "-bg", MANUAL_BUTTON_BG,
                                    "-fg", TEXT_BODY, "-activebackground", MANUAL_BUTTON_ACTIVE_BG, "-bd", 0, "-padx",
                                    14, "-pady", 9, "-cursor", HAND_CURSOR});
    // Keeps a copy of the address and a reference to the dialogs service, which must outlive the
    // button. The dialog's state plays no part, so this button works during a download as well.
    secondary_btn.on_command([&dialogs = host_.context.dialogs,
                              address = launcher::download_page_address(host_.context.backend.api_base_url)](const tk::CommandArgs&) {
        dialogs.open_url(address);
    });
    secondary_btn.pack({"-side", "left"});
    // A mandatory update gets no such button, and cancel_btn then stays unset.
    if (!is_mandatory) {
        cancel_btn = Widget::create(interp, "button", btn_row,
                                    {"-text", LATER_BUTTON_TEXT, "-font", tk::font(9), "-bg", BG_CARD, "-fg",
                                     TEXT_MUTED, "-activebackground", BG_CARD_HOVER, "-bd", 0, "-padx", 12, "-pady",
                                     9, "-cursor", HAND_CURSOR});
        // Closes without asking and without cancelling a running download.
        cancel_btn.on_command([window = modal](const tk::CommandArgs&) {
            // The captured window handle is enough, so the click needs no dialog object. A
            // download result that comes in later finds no dialog or no window and is dropped.
            if (window.exists()) window.destroy();
        });
        cancel_btn.pack({"-side", "left", "-padx", Obj::list({6, 0})});
    }
    update_btn = Widget::create(interp, "button", btn_row,
                                {"-text", UPDATE_BUTTON_TEXT, "-font", tk::font(9, true), "-bg", ACCENT_AMBER, "-fg",
                                 TEXT_DARK, "-activebackground", ACCENT_AMBER_DARK, "-activeforeground", WHITE, "-bd",
                                 0, "-padx", 18, "-pady", 9, "-cursor", HAND_CURSOR});
    // The same handler serves the first attempt and a retry; _on_error changes the button's look,
    // not its command.
    update_btn.on_command(guarded(&LauncherUpdateModal::start_download));
    update_btn.pack({"-side", "right"});
}

// A running download is checked first, then a mandatory update, and both ask before acting.
// Answering no leaves everything as it was. An optional update with no download running closes at
// once.
void LauncherUpdateModal::on_close_requested() {
    const auto keep = shared_from_this();  // destroying the window frees the dialog
    tk::Dialogs& dialogs = host_.context.dialogs;
    if (is_downloading) {
        if (dialogs.ask_yes_no(CANCEL_QUESTION_TITLE, CANCEL_QUESTION, modal.path())) {
            // The worker shares ownership of this flag, so it can still read it after the dialog
            // is gone.
            cancel_event->store(true);
            modal.destroy();
        }
        return;
    }
    if (is_mandatory) {
        if (dialogs.ask_yes_no(LEAVE_QUESTION_TITLE, LEAVE_QUESTION, modal.path())) {
            // Fetched before the parent is destroyed, so that nothing needs to be looked up
            // through the host afterwards.
            platform::Platform& platform = host_.context.platform;
            parent.destroy();
            platform.exit_process(0);
        }
        return;
    }
    modal.destroy();
}

// Called for the first attempt and for a retry, so it also resets what an earlier failure left
// behind: the flag, the banner, the status and the bar.
void LauncherUpdateModal::start_download() {
    // A second call while a download runs would start another worker sharing the same cancel flag.
    if (is_downloading) return;
    is_downloading = true;
    // One flag object serves successive attempts, so it has to be cleared before the new worker
    // starts.
    cancel_event->store(false);
    // Removes the banner of an earlier failure. On the first attempt it is not packed, and Tk then
    // does nothing.
    host_.interp("pack", "forget", error_banner.path());

    update_btn.configure(
        {"-state", "disabled", "-text", DOWNLOADING_BUTTON_TEXT, "-bg", BUSY_BUTTON_BG, "-fg", TEXT_MUTED});
    status_lbl.configure({"-text", STATUS_DOWNLOADING, "-fg", ACCENT_AMBER_DARK});
    progress_bar->set_progress(0, ACCENT_AMBER);

    // The worker touches no widget and holds the dialog only weakly: its
    // results reach the interface thread through the hand-off.
    std::thread([engine = updater, url = download_url, expected_sha256 = info.sha256_hash, cancel = cancel_event,
                 release = launcher::ReleaseSignature{info.version, info.signature},
                 post = host_.handoff, self = weak_from_this(), timeout = download_timeout] {
        // Runs on the worker thread, so it only computes numbers and posts them. The posted
        // function holds copies of these and a weak pointer, and so does not depend on the worker
        // still running.
        auto observer = [&post, &self](std::uint64_t downloaded, std::uint64_t total, double speed,
                                       std::int64_t eta_sec) {
            // Without a known total there is no percentage, and the division below would be by
            // zero. The report is skipped and the labels keep their last text.
            if (total == 0) return;
            // For example, 26214400 of 104857600 bytes gives 25 percent, 25.0 MB and 100.0 MB.
            const double pct = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
            const double mb_cur = static_cast<double>(downloaded) / BYTES_PER_MB;
            const double mb_tot = static_cast<double>(total) / BYTES_PER_MB;
            const double speed_mb = speed / BYTES_PER_MB;
            post.post([self, pct, mb_cur, mb_tot, speed_mb, eta_sec] {
                if (auto dialog = self.lock()) dialog->_update_gui(pct, mb_cur, mb_tot, speed_mb, eta_sec);
            });
        };
        std::string path, failure;
        bool ok = false;
        // An exception leaving a thread's function ends the whole process, so whatever is thrown
        // is caught here and becomes a failure text.
        try {
            // The engine gets a bare pointer to the flag; the worker's own shared pointer keeps it
            // valid for the length of the call.
            path = engine->download_update(url, expected_sha256, observer, cancel.get(), timeout, release);
            ok = true;
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = UNKNOWN_FAILURE;
        }
        // Exactly one of the two outcomes is posted, after the engine has returned or thrown.
        if (ok)
            post.post([self, path] {
                if (auto dialog = self.lock()) dialog->_on_success(path);
            });
        else
            post.post([self, failure] {
                if (auto dialog = self.lock()) dialog->_on_error(failure);
            });
    }).detach();
}

void LauncherUpdateModal::_update_gui(double pct, double mb_cur, double mb_tot, double speed_mb,
                                      std::int64_t eta_sec) {
    // A report may still be queued when the window is closed, and configuring a destroyed widget
    // is an error in Tk.
    if (!modal.exists()) return;
    progress_bar->set_progress(pct, ACCENT_AMBER);
    // Gives a text such as "25.0 MB / 100.0 MB (%25)". The percentage is cut, not rounded, so 99.9
    // still shows as %99.
    bytes_lbl.configure({"-text", one_decimal(mb_cur) + " MB / " + one_decimal(mb_tot) + " MB (%" +
                                      std::to_string(whole(pct)) + ")"});
    // At 2.5 MB/s with 30 seconds left this reads "⚡ 2.5 MB/s • Kalan: ~30 sn".
    speed_lbl.configure(
        {"-text", "⚡ " + one_decimal(speed_mb) + " MB/s • Kalan: ~" + std::to_string(eta_sec) + " sn"});
}

void LauncherUpdateModal::_on_success(const std::string& temp_exe) {
    if (!modal.exists()) return;  // no window, no replacement: the file stays where it is
    // From here on, closing the window no longer asks about cancelling a download.
    is_downloading = false;
    progress_bar->set_progress(100, ACCENT_GREEN);
    status_lbl.configure({"-text", STATUS_DONE, "-fg", ACCENT_GREEN_DARK});
    // The state is not touched, so the button stays disabled as start_download left it and no new
    // download can be started during the delay.
    update_btn.configure({"-text", RESTARTING_BUTTON_TEXT, "-bg", ACCENT_GREEN, "-fg", WHITE});
    schedule_replacement(temp_exe);
}

// One second after a verified download, on the root window's clock: it runs
// even when the dialog has been closed meanwhile, but not once the root
// window is gone. A false result leaves the dialog as it is; an error is a
// handler error like any other.
void LauncherUpdateModal::schedule_replacement(const std::string& temp_exe) {
    // The timer holds what it needs without the dialog: shared ownership of the updater, and
    // copies of the path and the hand-off. The output is held by reference and must outlive the
    // delay.
    after_once(host_.interp, REPLACEMENT_DELAY_MS,
               [engine = updater, temp_exe, &out = host_.context.out, root_handoff = host_.handoff] {
                   // Checked when the timer fires, not when it is set, because the root window may
                   // close during that second.
                   if (!root_handoff.alive()) return;
                   engine->apply_update_and_restart(temp_exe, out);
               });
}

void LauncherUpdateModal::_on_error(const std::string& err_msg) {
    if (!modal.exists()) return;
    // Must be cleared, or start_download would return at once when the user presses retry.
    is_downloading = false;
    status_lbl.configure({"-text", STATUS_FAILED, "-fg", ACCENT_RED});
    // Addresses lose their query and fragment (a signed address carries its
    // token there); the banner keeps to four lines, the whole message goes
    // to the diagnostic line.
    const std::string message = without_address_queries(err_msg);
    // Gets the message at full length, before it is cut for the banner.
    core::write_diagnostic_line(host_.context.out, "Update download error: ", message);
    // The same font as error_lbl. Measuring with another one would give line counts that do not
    // match what is drawn.
    const tk::Obj banner_font = tk::font(8, true);
    // The hint is measured first because it is shown in full and the error gets the rest. If it
    // wraps to 2 lines, the error may take 4 - 2 = 2; the lower bound keeps one line for the error
    // even if the hint fills all four.
    const int hint_lines = wrapped_lines(host_.interp, banner_font, MANUAL_HINT, ERROR_WRAP);
    const std::string error = cut_to_lines(host_.interp, banner_font, "Hata: " + message, ERROR_WRAP,
                                           std::max(1, ERROR_LINES - hint_lines));
    error_lbl.configure({"-text", error + "\n" + MANUAL_HINT});
    // Placed right after the buttons in the packing order and also from the bottom, so the banner
    // appears between the buttons and the progress area.
    error_banner.pack({"-fill", "x", "-pady", Obj::list({0, 8}), "-side", "bottom", "-after", btn_row.path()});
    // Enables the button again; pressing it runs start_download, which hides the banner.
    update_btn.configure({"-state", "normal", "-text", RETRY_BUTTON_TEXT, "-bg", ACCENT_AMBER, "-fg", TEXT_DARK});
    // Gives the manual download button a stronger colour, as it is the way out that the hint in
    // the banner names.
    secondary_btn.configure({"-bg", ACCENT_BLUE, "-fg", WHITE});
}

}  // namespace velmora::ui
