/*
 * Drives the launcher's update dialog in real Tk windows while a local demo server supplies the
 * offered executable, and checks the offer, the download, its failure or cancellation, and the
 * hand-over to the replacement script. The fixture opens a dialog over a parent window, presses
 * its buttons through Tk and pumps events until a status text or a weak pointer shows that a step
 * is over. The server's fault setting paces or breaks the transfer, while recorded questions,
 * started processes and printed lines show the outcome. Derived fixtures repeat the checks at two
 * scalings and from the keyboard.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sha256.hpp"
#include "support/demo_fixture.hpp"
#include "support/display_scaling.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/app/main_window.hpp"
#include "ui/kit/shown_address.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"
#include "ui/update/update_dialog.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using ui::LauncherUpdateModal;
using ui::tk::Widget;
using Part = LauncherUpdateModal::Part;

// Joins three things that must agree: the address in offer(), the route that trickle() and the
// failure tests disturb, and the requests that downloads_requested() counts.
constexpr const char* EXE_ROUTE = "/Velmora_Launcher.exe";
constexpr const char* TITLE = "Yeni Güncelleme Mevcut • Velmora";
// The status texts also serve as synchronisation points: waits_for_status() compares the whole
// label with one of them, so a change of wording in the dialog shows up here as a wait that runs
// out, not as a plain text mismatch.
constexpr const char* STATUS_OFFERED = "Otomatik güncellemeye başlamak için butona tıklayınız.";
constexpr const char* STATUS_DOWNLOADING = "📥 Güncel başlatıcı indiriliyor...";
constexpr const char* STATUS_DONE = "✅ İndirme tamamlandı! Başlatıcı güncellenip açılıyor...";
constexpr const char* STATUS_FAILED = "❌ İndirme sırasında bir hata oluştu.";
constexpr const char* UPDATE_TEXT = "🚀  Otomatik Güncelle ve Yeniden Başlat";
// The trailing space belongs to the prefix: the development test takes whatever follows it, up to
// the line break, as the path of the downloaded file.
constexpr const char* DEVELOPMENT_LINE = "Geliştirici modundasınız. Yeni dosya indirildi: ";
constexpr std::size_t MiB = 1048576;

// The standard fixes the output of mt19937, so a seed and a size give the same bytes in every run,
// and two seeds give bodies that differ under the same length. `size` must be at least 2, because
// the first two bytes are overwritten after the fill.
std::shared_ptr<const std::string> executable_body(std::size_t size, unsigned seed) {
    std::string body(size, '\0');
    std::mt19937 random(seed);
    for (char& c : body) c = static_cast<char>(random());
    body[0] = 'M';
    body[1] = 'Z';
    return std::make_shared<const std::string>(std::move(body));
}

// Gives the digest in the hexadecimal form an offer carries. Hashing the served body makes an
// offer that verifies; hashing a body from another seed makes one that fails after a complete
// transfer.
std::string sha256_of(const std::string& bytes) {
    platform::Sha256 digest;
    digest.update(bytes);
    return digest.hex_digest();
}

using Options = std::map<std::string, std::string>;

// Tk's scaling and the layout's factor set for the screen's `dpi` while it
// lives (the test display's own is near 100 dpi).
using ScopedDpi = ScopedScaling;

// Tests share one demo server, one hand-off and one default parent window through this fixture. It
// keeps no strong reference to a dialog or its updater, so a test can observe when the window or
// the worker has let go of them.
class UpdateDialog : public LauncherWindowTest {
protected:
    // The base class goes first because the platform, the backend settings and the interpreter
    // used below come from it. A skip inside the base returns from the base's function alone, so
    // it has to be asked for again here before anything touches Tk.
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        platform->add_folder(platform->temp);
        demo = std::make_unique<DemoBackend>();
        *backend = demo->config();
        // Both the hand-off and the parent need a running interpreter, which is why they are
        // assigned here and not initialised with the fixture.
        handoff = ui::tk::HandOff(tk());
        parent = make_parent("1000x700+20+30");
    }
    // Windows go before the wait, since a dialog that still exists would hold its updater and the
    // weak pointer could not expire. The wait in turn comes before the members are destroyed, so
    // that a worker does not outlive the platform and the server it is using.
    void TearDown() override {
        if (IsSkipped()) return;
        LauncherWindowTest::TearDown();  // the windows go, and with them the dialogs
        // A download's worker uses the platform until it ends.
        const bool ended = pump_until([&] { return updater_seen.expired(); }, 10s);
        EXPECT_TRUE(ended) << "a download worker is still running";
    }

    // `geometry` must contain a '+': the part before it is what the wait compares with the
    // window's real size, so "1000x700+20+30" waits for "1000x700". Without that wait a dialog
    // could be centred over a parent that has not yet reached its size. The result of the wait is
    // not checked here, so a time-out shows only in the caller's expectations.
    Widget make_parent(const char* geometry) {
        Widget window = Widget::create(tk(), "toplevel", Widget::root(tk()), {"-bg", ui::BG_APP});
        tk()("wm", "geometry", window.path(), geometry);
        const std::string size(geometry, std::string(geometry).find('+'));
        pump_until([&] { return call({"winfo", "width", window.path()}) + "x" +
                                    call({"winfo", "height", window.path()}) ==
                                size; });
        return window;
    }
    // The notes carry blank space at both ends on purpose; the tests expect the dialog to show
    // them from the first bullet to the last letter. An empty `sha256` leaves the offer without a
    // digest, which suits tests that never finish a download.
    launcher::UpdateInfo offer(bool mandatory, std::string sha256 = {}) {
        launcher::UpdateInfo info;
        info.version = "v1.2.0";
        info.download_url = demo->url(EXE_ROUTE);
        info.sha256_hash = std::move(sha256);
        info.release_notes = "\n  • Yeni harita bölgeleri\n• Daha hızlı mağaza  \n";
        info.is_mandatory = mandatory;
        return info;
    }
    // `frozen` decides what follows a verified download: true starts the replacement script, false
    // prints the development line. `over` replaces the fixture's parent when a test brings its own
    // window.
    std::shared_ptr<LauncherUpdateModal> open(const launcher::UpdateInfo& info, bool frozen = false,
                                              const Widget* over = nullptr) {
        auto updater = std::make_shared<launcher::AutoUpdater>(*platform, *backend, "v1.1.0", std::nullopt,
                                                               "Velmora_Launcher", frozen);
        // Watches the updater without owning it. Once this function returns, the remaining owners
        // are the dialog and, during a download, its worker, so expiry means that both are done.
        // Another call makes the fixture watch the newer updater instead.
        updater_seen = updater;
        auto dialog = LauncherUpdateModal::open({tk(), {*platform, *backend, dialogs, *out, ""}, handoff},
                                                over ? *over : parent, updater, info, "v1.1.0");
        // Has to be set before the update button is pressed, as the tests press it right after
        // this function returns.
        dialog->set_download_timeout(3s);
        return dialog;
    }
    void serve(std::shared_ptr<const std::string> body) { demo->server().set_executable_body(std::move(body)); }
    // Makes the server send the executable in pieces of `piece` bytes with a pause between them,
    // so that a test can act while the transfer runs. For instance 1.5 MiB in pieces of 192 KiB is
    // 8 pieces, about 0.3 s at 40 ms. The setting holds for later requests too, until another
    // fault replaces it.
    void trickle(std::size_t piece, std::chrono::milliseconds interval) {
        demo::Fault slow;
        slow.kind = demo::Fault::Kind::trickle;
        slow.cut_after = piece;
        slow.interval = interval;
        demo->server().set_fault(EXE_ROUTE, slow);
    }
    // The window manager's close button.
    void press_close(const LauncherUpdateModal& dialog) {
        // `wm protocol` without a command argument returns the script registered for the event.
        // Evaluating that script runs the dialog's own close handler without needing a window
        // manager to send the request.
        tk()(tk()("wm", "protocol", dialog.path(Part::window), "WM_DELETE_WINDOW"));
    }
    // Tk ignores `invoke` on a disabled button, so this respects the button's state as a mouse
    // click would. A test that wants to get past a disabled button has to call the dialog's method
    // directly.
    void press(const Widget& button) { call({button.path(), "invoke"}); }
    // A part of the dialog by its Tk path, read through Tk as the player sees it.
    Widget part(const std::string& path) { return Widget(&tk(), path); }
    // An empty path counts as absent, because the dialog answers with one for a part it did not
    // build, such as the progress area of the download-page offer.
    bool exists(const std::string& path) { return !path.empty() && call({"winfo", "exists", path}) == "1"; }
    // Removes the window through Tk itself, past the close handler, so no question is asked and no
    // answer needs to be prepared.
    void destroy_window(const std::string& path) { call({"destroy", path}); }
    std::string text(const Widget& w) { return w.cget("-text"); }
    std::string cget_of(const Widget& w, const char* option) { return w.cget(option); }
    // The window is looked at before the label, since reading the text of a destroyed widget is a
    // Tcl error. The pump therefore also ends when the dialog disappears, and the second look at
    // the window turns that case into false. A time-out gives false as well.
    bool waits_for_status(const LauncherUpdateModal& dialog, const char* status) {
        return pump_until([&] { return !exists(dialog.path(Part::window)) || text(part(dialog.path(Part::status))) == status; }, 10s) &&
               exists(dialog.path(Part::window));
    }
    // Adds one for each logged request on the executable's route, whatever became of it, so a
    // retry counts as a second download and a request answered with an error counts too.
    std::size_t downloads_requested() {
        std::size_t n = 0;
        for (const auto& r : demo->server().requests()) n += r.path == EXE_ROUTE;
        return n;
    }
    // Counts the pending `after` scripts. Comparing the count before and after a step shows
    // whether that step scheduled anything, such as the delayed replacement.
    std::size_t timers() { return tk()("after", "info").elements().size(); }

    // `pack info` returns a flat list of option and value in turn; the loop takes them in pairs,
    // and its `i + 1` bound keeps it from reading past a list of odd length.
    Options pack_info(const std::string& path) {
        Options info;
        auto words = tk()("pack", "info", path).elements();
        for (std::size_t i = 0; i + 1 < words.size(); i += 2) info[words[i].str()] = words[i + 1].str();
        return info;
    }
    // Checks the listed options and packing options of a widget.
    void expect_widget(const std::string& path, const Options& options, const Options& packing = {}) {
        // Compares the strings Tk itself returns, so expectations use Tk's spelling: "1" for a
        // true expand, or "0 12" for padding that differs on the two sides. Options that a caller
        // does not list go unchecked.
        SCOPED_TRACE(path);
        for (const auto& [option, value] : options) EXPECT_EQ(call({path, "cget", option}), value) << option;
        // Must return before `pack info` is asked, as that command is an error for a widget that
        // is not packed. The waiting error banner is checked this way, with options alone.
        if (packing.empty()) return;
        Options info = pack_info(path);
        // An option missing from the packing information reads as an empty string through
        // operator[], so it shows as a mismatch against the expected value and does not end the
        // test with an exception.
        for (const auto& [option, value] : packing) EXPECT_EQ(info[option], value) << option;
    }
    // The items of the progress bar as "type fill" words, in drawing order.
    std::vector<std::string> bar_fills(const LauncherUpdateModal& dialog) {
        // A canvas lists its items from the lowest to the topmost, so the last entry is the fill
        // that is drawn over the others.
        std::vector<std::string> fills;
        for (const auto& id : tk()(dialog.bar().path(), "find", "all").elements())
            fills.push_back(call({dialog.bar().path(), "itemcget", id, "-fill"}));
        return fills;
    }

    std::unique_ptr<DemoBackend> demo;
    // Handed to every dialog that open() makes; results of a download reach the window through it
    // while the test pumps events.
    ui::tk::HandOff handoff;
    Widget parent;
    std::weak_ptr<launcher::AutoUpdater> updater_seen;
};

// Reads the widget tree back through Tk and walks it by packing order, from the container down to
// single labels. The order of the lists below is therefore part of what is checked: a widget
// packed earlier claims its space earlier.
TEST_F(UpdateDialog, MandatoryOfferShowsEveryPartInPlace) {
    auto dialog = open(offer(true));
    const std::string modal = dialog->path(Part::window);
    EXPECT_EQ(call({"winfo", "class", modal}), "Toplevel");
    EXPECT_EQ(call({"wm", "title", modal}), TITLE);
    EXPECT_EQ(call({"wm", "resizable", modal}), "0 0");
    EXPECT_EQ(call({"wm", "transient", modal}), parent.path());
    EXPECT_EQ(call({"grab", "current"}), modal);
    EXPECT_EQ(part(dialog->path(Part::window)).cget("-bg"), ui::BG_CARD);

    const auto top = Widget(&tk(), dialog->path(Part::window)).children();
    // Size checks before an index are assertions, not expectations, because the next lines read
    // those elements and would otherwise go past the end of the list.
    ASSERT_EQ(top.size(), 1u);
    const std::string container = top[0];
    expect_widget(container, {{"-bg", ui::BG_CARD}, {"-padx", "28"}, {"-pady", "24"}},
                  {{"-fill", "both"}, {"-expand", "1"}});
    // The buttons and the progress area are packed first, from the bottom, so
    // that the notes box is the one to give way when room runs short.
    const auto rows = packed(container);
    ASSERT_EQ(rows.size(), 5u);
    const std::string buttons = rows[0], progress = rows[1], header = rows[2], heading = rows[3], notes = rows[4];
    EXPECT_EQ(progress, dialog->path(Part::progress_area));
    EXPECT_EQ(buttons, dialog->path(Part::buttons));
    expect_widget(header, {{"-bg", ui::BG_CARD}}, {{"-fill", "x"}, {"-pady", "0 12"}});

    const auto header_parts = packed(header);
    ASSERT_EQ(header_parts.size(), 3u);
    const auto title_row = packed(header_parts[0]);
    ASSERT_EQ(title_row.size(), 2u);
    expect_widget(header_parts[0], {{"-bg", ui::BG_CARD}}, {{"-fill", "x"}});
    expect_widget(title_row[0],
                  {{"-text", "✨ Yeni Güncelleme Yayınlandı!"}, {"-font", "{Segoe UI} 14 bold"},
                   {"-bg", ui::BG_CARD}, {"-fg", ui::TEXT_DARK}},
                  {{"-side", "left"}});
    expect_widget(title_row[1],
                  {{"-text", "⚡ Zorunlu Güncelleme"}, {"-font", "{Segoe UI} 8 bold"}, {"-bg", ui::ACCENT_RED_BG},
                   {"-fg", ui::ACCENT_RED}, {"-padx", "8"}, {"-pady", "2"}},
                  {{"-side", "right"}});
    expect_widget(header_parts[1],
                  {{"-text", "Velmora Başlatıcı için yeni özellikler ve güvenlik iyileştirmeleri içeren güncel "
                             "sürüm hazır."},
                   {"-font", "{Segoe UI} 9"}, {"-fg", ui::TEXT_MUTED}, {"-bg", ui::BG_CARD}, {"-wraplength", "480"},
                   {"-justify", "left"}},
                  {{"-anchor", "w"}, {"-pady", "4 8"}});
    expect_widget(header_parts[2],
                  {{"-bg", "#f8fafc"}, {"-bd", "1"}, {"-relief", "solid"}, {"-highlightbackground", ui::BORDER_COLOR},
                   {"-padx", "12"}, {"-pady", "5"}},
                  {{"-anchor", "w"}});
    const auto versions = packed(header_parts[2]);
    ASSERT_EQ(versions.size(), 3u);
    expect_widget(versions[0],
                  {{"-text", "Mevcut: v1.1.0"}, {"-font", "{Segoe UI} 8 bold"}, {"-bg", "#f8fafc"},
                   {"-fg", ui::TEXT_MUTED}},
                  {{"-side", "left"}});
    expect_widget(versions[1],
                  {{"-text", " ➔ "}, {"-font", "{Segoe UI} 9 bold"}, {"-bg", "#f8fafc"}, {"-fg", ui::TEXT_LIGHT}},
                  {{"-side", "left"}, {"-padx", "4"}});
    expect_widget(versions[2],
                  {{"-text", "Yeni: v1.2.0"}, {"-font", "{Segoe UI} 8 bold"}, {"-bg", ui::ACCENT_GREEN_BG},
                   {"-fg", ui::ACCENT_GREEN_DARK}, {"-padx", "6"}, {"-pady", "1"}},
                  {{"-side", "left"}});

    expect_widget(heading,
                  {{"-text", "📋 Sürüm Değişiklikleri ve Yenilikler:"}, {"-font", "{Segoe UI} 9 bold"},
                   {"-fg", ui::TEXT_BODY}, {"-bg", ui::BG_CARD}},
                  {{"-anchor", "w"}, {"-pady", "10 4"}});
    expect_widget(notes,
                  {{"-bg", "#f8fafc"}, {"-bd", "1"}, {"-relief", "solid"}, {"-highlightbackground", ui::BORDER_COLOR},
                   {"-padx", "10"}, {"-pady", "8"}},
                  {{"-fill", "both"}, {"-expand", "1"}});
    const auto notes_parts = packed(notes);
    ASSERT_EQ(notes_parts.size(), 2u);
    EXPECT_EQ(call({"winfo", "class", notes_parts[0]}), "Scrollbar");
    // Scrollbar and text must name each other: the bar's command moves the text, and the text's
    // scroll command moves the bar. With one half missing, either dragging does nothing or the
    // slider stays still.
    expect_widget(notes_parts[0], {{"-orient", "vertical"}, {"-bd", "0"}, {"-command", notes_parts[1] + " yview"}},
                  {{"-side", "right"}, {"-fill", "y"}});
    EXPECT_EQ(notes_parts[1], dialog->path(Part::notes));
    expect_widget(notes_parts[1],
                  {{"-font", "{Segoe UI} 9"}, {"-bg", "#f8fafc"}, {"-fg", ui::TEXT_BODY}, {"-bd", "0"},
                   {"-highlightthickness", "0"}, {"-wrap", "word"}, {"-height", "5"}, {"-state", "disabled"},
                   {"-yscrollcommand", notes_parts[0] + " set"}},
                  {{"-side", "left"}, {"-fill", "both"}, {"-expand", "1"}});
    // A Tk text widget keeps a newline of its own at the end; "end-1c" leaves it out, so the
    // comparison is with the notes alone, stripped of the blank space that offer() put around
    // them.
    EXPECT_EQ(call({notes_parts[1], "get", "1.0", "end-1c"}), "• Yeni harita bölgeleri\n• Daha hızlı mağaza");

    expect_widget(progress, {{"-bg", ui::BG_CARD}, {"-pady", "10"}}, {{"-fill", "x"}, {"-side", "bottom"}});
    EXPECT_EQ(packed(progress), (std::vector<std::string>{dialog->path(Part::status), dialog->bar().path(),
                                                          dialog->path(Part::metrics)}));
    expect_widget(dialog->path(Part::status),
                  {{"-text", STATUS_OFFERED}, {"-font", "{Segoe UI} 8 bold"}, {"-fg", ui::TEXT_MUTED},
                   {"-bg", ui::BG_CARD}},
                  {{"-anchor", "w"}, {"-pady", "0 4"}});
    EXPECT_EQ(dialog->bar().bar_width, 480);
    EXPECT_EQ(dialog->bar().bar_height, 9);
    EXPECT_EQ(dialog->bar().bg_color, "#e2e8f0");
    EXPECT_EQ(dialog->bar().fill_color, ui::ACCENT_AMBER);
    EXPECT_EQ(pack_info(dialog->bar().path())["-fill"], "x");
    expect_widget(dialog->path(Part::metrics), {{"-bg", ui::BG_CARD}}, {{"-fill", "x"}, {"-pady", "4 0"}});
    EXPECT_EQ(packed(dialog->path(Part::metrics)),
              (std::vector<std::string>{dialog->path(Part::bytes), dialog->path(Part::speed)}));
    expect_widget(dialog->path(Part::bytes),
                  {{"-text", "0.0 MB (%0)"}, {"-font", "{Segoe UI} 8"}, {"-fg", ui::TEXT_MUTED}},
                  {{"-side", "left"}});
    expect_widget(dialog->path(Part::speed), {{"-text", ""}, {"-font", "{Segoe UI} 8"}, {"-fg", ui::TEXT_MUTED}},
                  {{"-side", "right"}});

    // The error banner waits unpacked.
    EXPECT_EQ(call({"winfo", "manager", dialog->path(Part::error_banner)}), "");
    expect_widget(dialog->path(Part::error_banner),
                  {{"-bg", ui::ACCENT_RED_BG}, {"-bd", "1"}, {"-relief", "solid"}, {"-highlightbackground", "#fca5a5"},
                   {"-padx", "10"}, {"-pady", "6"}});
    expect_widget(dialog->path(Part::error),
                  {{"-text", ""}, {"-font", "{Segoe UI} 8 bold"}, {"-bg", ui::ACCENT_RED_BG}, {"-fg", ui::ACCENT_RED},
                   {"-wraplength", "450"}, {"-justify", "left"}},
                  {{"-anchor", "w"}});

    expect_widget(buttons, {{"-bg", ui::BG_CARD}, {"-pady", "6"}}, {{"-fill", "x"}, {"-side", "bottom"}});
    EXPECT_EQ(packed(buttons), (std::vector<std::string>{dialog->path(Part::manual), dialog->path(Part::update)}));
    expect_widget(dialog->path(Part::manual),
                  {{"-text", "🌐 Manuel İndir"}, {"-font", "{Segoe UI} 9 bold"}, {"-bg", "#f1f5f9"},
                   {"-fg", ui::TEXT_BODY}, {"-activebackground", "#e2e8f0"}, {"-bd", "0"}, {"-padx", "14"},
                   {"-pady", "9"}, {"-cursor", "hand2"}},
                  {{"-side", "left"}});
    expect_widget(dialog->path(Part::update),
                  {{"-text", UPDATE_TEXT}, {"-font", "{Segoe UI} 9 bold"}, {"-bg", ui::ACCENT_AMBER},
                   {"-fg", ui::TEXT_DARK}, {"-activebackground", ui::ACCENT_AMBER_DARK},
                   {"-activeforeground", "#ffffff"}, {"-bd", "0"}, {"-padx", "18"}, {"-pady", "9"},
                   {"-cursor", "hand2"}, {"-state", "normal"}},
                  {{"-side", "right"}});

    // The manual button opens the download page of the web API's address.
    press(part(dialog->path(Part::manual)));
    // The request for the page is recorded by the test's dialogs under the kind "url". The window
    // must still be there afterwards: the player may go on with the automatic update.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "url");
    EXPECT_EQ(dialogs.shown[0].message, backend->api_base_url + "/indir");
    EXPECT_TRUE(exists(dialog->path(Part::window)));
}

TEST_F(UpdateDialog, OptionalOfferHasALaterButtonThatJustCloses) {
    // The shared pointer returned by open() is a temporary that ends with this statement, so from
    // here on `alive` shows whether the dialog is kept by something other than the test.
    std::weak_ptr<LauncherUpdateModal> alive = open(offer(false));
    auto dialog = alive.lock();
    ASSERT_TRUE(dialog);
    // container > header frame (third in the packing order) > title row
    const auto title_row = packed(packed(packed(Widget(&tk(), dialog->path(Part::window)).children().at(0))[2])[0]);
    EXPECT_EQ(title_row.size(), 1u);  // no badge
    EXPECT_EQ(packed(dialog->path(Part::buttons)), (std::vector<std::string>{dialog->path(Part::manual),
                                                                       dialog->path(Part::later),
                                                                       dialog->path(Part::update)}));
    expect_widget(dialog->path(Part::later),
                  {{"-text", "Daha Sonra"}, {"-font", "{Segoe UI} 9"}, {"-bg", ui::BG_CARD}, {"-fg", ui::TEXT_MUTED},
                   {"-activebackground", ui::BG_CARD_HOVER}, {"-bd", "0"}, {"-padx", "12"}, {"-pady", "9"},
                   {"-cursor", "hand2"}},
                  {{"-side", "left"}, {"-padx", "6 0"}});

    // The window alone keeps the dialog alive, and only as long as it exists.
    dialog.reset();
    EXPECT_FALSE(alive.expired());
    // The pointer from lock() lasts until the end of the statement, so the dialog stays valid
    // while its own button closes it, and the check of expired() further down no longer sees that
    // reference.
    press(part(alive.lock()->path(Part::later)));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(parent.exists());
}

TEST_F(UpdateDialog, CloseButtonOfAnIdleOptionalOfferClosesWithoutAQuestion) {
    std::weak_ptr<LauncherUpdateModal> alive = open(offer(false));
    // The path is copied first because the dialog can no longer be asked for it once the close has
    // released it.
    const std::string modal = alive.lock()->path(Part::window);
    press_close(*alive.lock());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(call({"winfo", "exists", modal}), "0");
    EXPECT_TRUE(alive.expired());
}

// Its usual size (540x510), or as much wider as its buttons need with the
// fonts at hand (Liberation Sans at 96 dpi asks for a few pixels more than
// Segoe UI), centred over its parent or on a smaller parent's corner.
TEST_F(UpdateDialog, PlacedCentredOverItsParentOrOnItsCorner) {
    // Fixes the scaling so that the pixel sizes below hold as written, whatever the test display
    // reports.
    const ScopedDpi dpi(tk(), 96);
    // Expected places with the usual width of 540: over the first parent x is 20 + (1000 - 540) /
    // 2 = 250 and y is 30 + (700 - 510) / 2 = 125. The second leaves one spare pixel each way,
    // which integer division drops, giving +5+6. The third is smaller than the dialog, so the
    // negative offsets become 0 and the corner +40+60 is used. The last is centred across but not
    // down: +230+0.
    const struct {
        const char* parent;
        int x, y, width, height;
    } cases[] = {
        {"1000x700+20+30", 20, 30, 1000, 700},
        {"541x511+5+6", 5, 6, 541, 511},  // half a pixel rounds down
        {"300x200+40+60", 40, 60, 300, 200},
        {"1000x300+0+0", 0, 0, 1000, 300},
    };
    for (const auto& c : cases) {
        Widget over = make_parent(c.parent);
        auto dialog = open(offer(false), false, &over);
        const std::string modal = dialog->path(Part::window);
        pump_until([&] { return call({"winfo", "ismapped", modal}) == "1"; }, 2s);
        // The row of buttons sits inside the container's padding of 28 on either side. A row that
        // asks for 484 pixels thus just fits the usual 540; anything wider widens the dialog by
        // the difference.
        const int width = std::stoi(call({"winfo", "reqwidth", dialog->path(Part::buttons)})) + 2 * 28;
        const int shown = std::max(540, width);
        EXPECT_LE(shown, 560) << "much wider than the usual size";
        const std::string expected = std::to_string(shown) + "x510+" +
                                     std::to_string(c.x + std::max(0, (c.width - shown) / 2)) + "+" +
                                     std::to_string(c.y + std::max(0, (c.height - 510) / 2));
        // The window manager may place the window a little after it is mapped, hence the second
        // wait. Its result is left to the expectation that follows, which prints the geometry
        // actually reached.
        pump_until([&] { return call({"wm", "geometry", modal}) == expected; }, 2s);
        EXPECT_EQ(call({"wm", "geometry", modal}), expected) << c.parent;
        over.destroy();
    }
}

TEST_F(UpdateDialog, ReleaseNotesAreShownLiterallyReadOnlyAndScroll) {
    launcher::UpdateInfo info = offer(false);
    // Brackets, a dollar sign, an unmatched brace, a backslash and a quote all mean something to
    // Tcl. If the notes were pasted into a script, the command would be run, the variable replaced
    // or the script rejected; the text read back must be unchanged apart from the blank space at
    // its ends.
    info.release_notes = " \t\n[exec rm -rf ~] $HOME {unbalanced \\ \"q\"\n";
    for (int i = 1; i <= 30; ++i) info.release_notes += "• satır " + std::to_string(i) + "\n";
    info.release_notes += "\n\n";
    auto dialog = open(info);
    const std::string notes = dialog->path(Part::notes);
    std::string expected = "[exec rm -rf ~] $HOME {unbalanced \\ \"q\"";
    for (int i = 1; i <= 30; ++i) expected += "\n• satır " + std::to_string(i);
    EXPECT_EQ(call({notes, "get", "1.0", "end-1c"}), expected);

    call({notes, "insert", "end", "eklenen"});  // a disabled text ignores edits
    call({notes, "delete", "1.0", "end"});
    EXPECT_EQ(call({notes, "get", "1.0", "end-1c"}), expected);

    // The visible fraction depends on the real height of the text box, so it can be read only
    // after the window is mapped and the pending layout work is done.
    ASSERT_TRUE(pump_until([&] { return call({"winfo", "ismapped", notes}) == "1"; }));
    call({"update", "idletasks"});
    auto view = tk()(notes, "yview").elements();
    // `yview` gives the first and last visible fraction of the text. There are 31 lines here and
    // the box asks for five, about 0.16 at that height; the limit of 0.5 leaves room for a box
    // that has been stretched.
    ASSERT_EQ(view.size(), 2u);
    EXPECT_LT(std::stod(view[1].str()), 0.5);  // more than a page: the scrollbar has work
}

// Runs the whole successful path of a packaged launcher: 1.5 MiB arrive in 8 pieces, the digest
// matches, the dialog changes to its restarting look, and a timer then starts the script. The slow
// transfer is needed to catch intermediate figures, which a plain loopback download could pass too
// quickly.
TEST_F(UpdateDialog, VerifiedDownloadShowsProgressThenStartsTheReplacementAfterASecond) {
    auto body = executable_body(1536 * 1024, 1);
    serve(body);
    trickle(192 * 1024, 40ms);
    auto dialog = open(offer(true, sha256_of(*body)), /*frozen=*/true);

    press(part(dialog->path(Part::update)));
    // Called on the dialog itself because the button is already disabled and would swallow a
    // second press. The single request counted near the end of the test shows that this call was
    // ignored.
    dialog->start_download();  // a second press starts nothing
    EXPECT_TRUE(dialog->is_downloading());
    expect_widget(dialog->path(Part::update), {{"-state", "disabled"},
                                              {"-text", "⏳  İndiriliyor..."},
                                              {"-bg", "#e2e8f0"},
                                              {"-fg", ui::TEXT_MUTED}});
    expect_widget(dialog->path(Part::status), {{"-text", STATUS_DOWNLOADING}, {"-fg", ui::ACCENT_AMBER_DARK}});
    EXPECT_EQ(dialog->bar().percent, 0.0);

    // The sets gather each distinct state the labels and the bar show between two pumps. They say
    // how many different values appeared, not in which order.
    std::set<std::string> amounts, speeds;
    std::set<double> levels;
    ASSERT_TRUE(pump_until(
        [&] {
            amounts.insert(text(part(dialog->path(Part::bytes))));
            speeds.insert(text(part(dialog->path(Part::speed))));
            levels.insert(dialog->bar().percent);
            return text(part(dialog->path(Part::status))) == STATUS_DONE;
        },
        10s));
    // Matches figures with a known total, such as "0.4 MB / 1.5 MB (%25)" after two of the eight
    // pieces. The initial "0.0 MB (%0)" does not match, so it is not counted as reported progress.
    const std::regex amount(R"(\d+\.\d MB / 1\.5 MB \(%\d+\))");
    const std::regex speed("⚡ \\d+\\.\\d MB/s • Kalan: ~\\d+ sn");
    std::size_t reported = 0;
    for (const auto& a : amounts) reported += std::regex_match(a, amount);
    for (const auto& s : speeds) EXPECT_TRUE(s.empty() || std::regex_match(s, speed)) << s;
    EXPECT_GE(reported, 2u);
    // An empty bar and a full one would make two levels; the third requires at least one value in
    // between to have been visible.
    EXPECT_GE(levels.size(), 3u);

    // Restarting: a full green bar, a disabled green button.
    EXPECT_FALSE(dialog->is_downloading());
    EXPECT_EQ(dialog->bar().percent, 100.0);
    EXPECT_EQ(bar_fills(*dialog).back(), ui::ACCENT_GREEN);
    expect_widget(dialog->path(Part::status), {{"-fg", ui::ACCENT_GREEN_DARK}});
    expect_widget(dialog->path(Part::update), {{"-state", "disabled"},
                                              {"-text", "🚀  Yeniden Başlatılıyor..."},
                                              {"-bg", ui::ACCENT_GREEN},
                                              {"-fg", "#ffffff"}});
    // The finished look must come before the replacement: at this moment the timer is still
    // running and no process may have been started.
    EXPECT_TRUE(platform->started_processes.empty());

    // The clock starts when the test notices the status, slightly after the dialog set its timer.
    // The limit is therefore 0.9 s and not a full second.
    const auto verified_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump_until([&] { return !platform->started_processes.empty(); }, 3s));
    EXPECT_GE(seconds_since(verified_at), 0.9);
    EXPECT_EQ(downloads_requested(), 1u);

    // The script moves the verified download, byte for byte what was served.
    const auto& started = platform->started_processes.front();
    EXPECT_EQ(started.application, "cmd.exe");
    ASSERT_EQ(started.arguments.size(), 2u);
    // The script is read back from the in-memory platform. It has to stay in a named variable,
    // since the match results below refer to positions inside this string.
    const auto script = platform->file(started.arguments[1]);
    ASSERT_TRUE(script.has_value());
    std::smatch found;
    // Takes the quoted path out of the script's own line, with its CRLF ending, and looks that
    // file up. Comparing it with the served body ties the started script to the bytes that were
    // verified.
    ASSERT_TRUE(std::regex_search(*script, found, std::regex("set NEW_EXE=\"([^\"]+)\"\r\n")));
    EXPECT_EQ(platform->file(found[1].str()), *body);
}

TEST_F(UpdateDialog, DevelopmentBuildKeepsTheRestartingLookAndCanBeClosed) {
    auto body = executable_body(MiB + 10, 4);
    serve(body);
    // Opened without the frozen flag, so the verified file is announced in the output and not put
    // in place by a script.
    std::weak_ptr<LauncherUpdateModal> alive = open(offer(false, sha256_of(*body)));
    press(part(alive.lock()->path(Part::update)));
    ASSERT_TRUE(waits_for_status(*alive.lock(), STATUS_DONE));
    ASSERT_TRUE(pump_until([&] { return out->text().find(DEVELOPMENT_LINE) != std::string::npos; }, 3s));

    const std::string line = out->lines_starting(DEVELOPMENT_LINE);
    // The line is the prefix, the path and a line break. Taking the size less one and less the
    // prefix leaves exactly the path. Both sizes are in bytes, so the Turkish letters in the
    // prefix do not shift the cut.
    const std::string path = line.substr(std::string(DEVELOPMENT_LINE).size(), line.size() - 1 -
                                                                                   std::string(DEVELOPMENT_LINE).size());
    EXPECT_EQ(platform->file(path), *body);  // left in the temporary folder
    auto dialog = alive.lock();
    ASSERT_TRUE(dialog);
    expect_widget(dialog->path(Part::update), {{"-state", "disabled"}, {"-text", "🚀  Yeniden Başlatılıyor..."}});
    EXPECT_EQ(text(part(dialog->path(Part::status))), STATUS_DONE);
    // The strong reference must go before the close, or expired() would report the test's own hold
    // on the dialog.
    dialog.reset();
    press_close(*alive.lock());
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(dialogs.shown.empty());
}

// Served and expected bodies have the same length and differ only by their seed, so the transfer
// itself completes and the digest is what tells them apart. The retry then serves the expected
// body from the same address and must succeed without a new dialog.
TEST_F(UpdateDialog, DigestMismatchShowsTheBannerAndARetryThatStartsAfresh) {
    auto served = executable_body(MiB + 100, 2);
    auto expected = executable_body(MiB + 100, 3);
    serve(served);
    auto dialog = open(offer(false, sha256_of(*expected)));
    press(part(dialog->path(Part::update)));
    ASSERT_TRUE(waits_for_status(*dialog, STATUS_FAILED));

    EXPECT_FALSE(dialog->is_downloading());
    expect_widget(dialog->path(Part::status), {{"-fg", ui::ACCENT_RED}});
    EXPECT_EQ(text(part(dialog->path(Part::error))),
              "Hata: Bütünlük doğrulama hatası! (SHA-256 Uyuşmazlığı)\nManuel indirme butonunu kullanarak doğrudan "
              "web sitemizden güncel sürümü indirebilirsiniz.");
    const auto rows = packed(Widget(&tk(), dialog->path(Part::window)).children().at(0));
    // The failure adds one row to the five of an undisturbed offer. With rows packed from the
    // bottom, a lower index means a lower place in the window.
    ASSERT_EQ(rows.size(), 6u);
    // Between the progress area and the buttons, after the buttons in the
    // packing order so it can never push them out.
    EXPECT_EQ(rows[0], dialog->path(Part::buttons));
    EXPECT_EQ(rows[1], dialog->path(Part::error_banner));
    EXPECT_EQ(rows[2], dialog->path(Part::progress_area));
    expect_widget(dialog->path(Part::error_banner), {}, {{"-fill", "x"}, {"-pady", "0 8"}, {"-side", "bottom"}});
    expect_widget(dialog->path(Part::update), {{"-state", "normal"},
                                              {"-text", "🔄  Tekrar Dene"},
                                              {"-bg", ui::ACCENT_AMBER},
                                              {"-fg", ui::TEXT_DARK}});
    expect_widget(dialog->path(Part::manual), {{"-bg", ui::ACCENT_BLUE}, {"-fg", "#ffffff"}});
    // The bar and the figures keep the failed attempt's last values.
    const double failed_level = dialog->bar().percent;
    const std::string failed_amount = text(part(dialog->path(Part::bytes)));
    EXPECT_GT(failed_level, 0.0);
    EXPECT_NE(failed_amount, "0.0 MB (%0)");

    // The server's body is exchanged before the press, so the second request receives the bytes
    // that the offer's digest belongs to.
    serve(expected);
    press(part(dialog->path(Part::update)));  // no hand-off can run before the next pump
    EXPECT_EQ(call({"winfo", "manager", dialog->path(Part::error_banner)}), "");
    EXPECT_EQ(dialog->bar().percent, 0.0);
    EXPECT_EQ(dialog->bar().fill_color, ui::ACCENT_AMBER);
    // Starting again resets the bar at once but leaves the old amount in its label until the new
    // attempt reports its own.
    EXPECT_EQ(text(part(dialog->path(Part::bytes))), failed_amount);
    expect_widget(dialog->path(Part::manual), {{"-bg", ui::ACCENT_BLUE}});
    ASSERT_TRUE(waits_for_status(*dialog, STATUS_DONE));
    expect_widget(dialog->path(Part::manual), {{"-bg", ui::ACCENT_BLUE}, {"-fg", "#ffffff"}});
    EXPECT_EQ(downloads_requested(), 2u);
}

TEST_F(UpdateDialog, TransportFailureShowsTheClientsMessage) {
    demo->fail_with_status(EXE_ROUTE, 404, "yok", "text/plain");
    auto dialog = open(offer(true, "00"));
    press(part(dialog->path(Part::update)));
    ASSERT_TRUE(waits_for_status(*dialog, STATUS_FAILED));
    const std::string shown = text(part(dialog->path(Part::error)));
    // A search backwards from position 0 can match at the very start only, which makes this a test
    // for the prefix.
    EXPECT_EQ(shown.rfind("Hata: ", 0), 0u);
    EXPECT_NE(shown.find("404"), std::string::npos) << shown;
}

// At 64 KiB every 50 ms the 24 pieces take about 1.2 s, long enough to refuse the first question
// and accept the second while the transfer is still running. Refusing must leave both the dialog
// and the cancellation flag untouched.
TEST_F(UpdateDialog, ClosingDuringADownloadAsksAndCancels) {
    auto body = executable_body(1536 * 1024, 5);
    serve(body);
    trickle(64 * 1024, 50ms);
    // The temporary file's name contains a time in whole seconds. The test does not know which
    // second was used, so it remembers the start and later tries every second from one before it
    // to one after the current time.
    const std::time_t started = std::time(nullptr);
    std::weak_ptr<LauncherUpdateModal> alive = open(offer(true, sha256_of(*body)));
    // The flag is taken while the dialog exists and is shared with it, so it can still be read
    // after the dialog itself is gone.
    auto cancel = alive.lock()->cancellation();
    const std::string modal = alive.lock()->path(Part::window);
    press(part(alive.lock()->path(Part::update)));
    ASSERT_TRUE(pump_until([&] { return text(part(alive.lock()->path(Part::bytes))) != "0.0 MB (%0)"; }));

    // Answers are used up in order: the first close is refused, the second confirmed.
    dialogs.yes_no_answers = {false, true};
    press_close(*alive.lock());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "yes_no");
    EXPECT_EQ(dialogs.shown[0].title, "İndirmeyi İptal Et");
    EXPECT_EQ(dialogs.shown[0].message, "Güncelleme indiriliyor. İptal etmek istediğinize emin misiniz?");
    EXPECT_EQ(dialogs.shown[0].parent, modal);
    EXPECT_FALSE(alive.expired());
    EXPECT_FALSE(cancel->load());

    press_close(*alive.lock());
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(call({"winfo", "exists", modal}), "0");
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(cancel->load());

    // The download stops at its next piece and deletes its file; its hand-off finds no window.
    ASSERT_TRUE(pump_until([&] { return updater_seen.expired(); }, 5s));
    for (std::time_t s = started - 1; s <= std::time(nullptr) + 1; ++s)
        EXPECT_FALSE(platform->exists(platform->temp + "\\Velmora_Launcher_update_" + std::to_string(s) + ".exe"));
    EXPECT_TRUE(parent.exists());
    EXPECT_EQ(out->text(), "");
}

// Without a download running, the close button of a mandatory offer asks whether to leave. A
// refusal keeps the window; an acceptance takes the parent down and ends the process with status
// 0, which the test platform turns into an exception.
TEST_F(UpdateDialog, LeavingAMandatoryUpdateEndsTheLauncher) {
    auto dialog = open(offer(true));
    dialogs.yes_no_answers = {false, true};
    press_close(*dialog);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Zorunlu Güncelleme");
    EXPECT_EQ(dialogs.shown[0].message,
              "Bu güncelleme launcher'ın çalışması için zorunludur. Çıkmak istiyor musunuz?");
    EXPECT_EQ(dialogs.shown[0].parent, dialog->path(Part::window));
    EXPECT_TRUE(exists(dialog->path(Part::window)));

    std::optional<int> status;
    try {
        // Called directly and not through the registered Tk script, so that the exception standing
        // for the process's end travels straight to this handler.
        dialog->on_close_requested();
    } catch (const ProcessExited& exited) {
        status = exited.status;
    }
    // The optional stays empty if no exit takes place, and an empty optional does not equal 0, so
    // a missing exit fails here as well.
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(parent.exists());  // the parent stands in for the root window here
    EXPECT_FALSE(exists(dialog->path(Part::window)));
}

// The phase follows the events: a failed download and its retry that is
// cancelled on closing, and a verified one left with "Daha Sonra".
TEST_F(UpdateDialog, ThePhaseFollowsTheDownload) {
    using Phase = LauncherUpdateModal::Phase;
    auto served = executable_body(MiB + 100, 4);
    serve(served);
    // The digest belongs to a body from another seed, so the first attempt downloads completely
    // and then fails.
    auto failing = open(offer(false, sha256_of(*executable_body(MiB + 100, 5))));
    EXPECT_EQ(failing->phase(), Phase::offered);
    press(part(failing->path(Part::update)));
    EXPECT_EQ(failing->phase(), Phase::downloading);
    ASSERT_TRUE(waits_for_status(*failing, STATUS_FAILED));
    EXPECT_EQ(failing->phase(), Phase::failed);
    // Slows the retry alone: a little over 1 MiB makes 17 pieces, about 0.7 s, so the attempt is
    // still running when the dialog is closed.
    trickle(64 * 1024, 40ms);
    press(part(failing->path(Part::update)));
    EXPECT_EQ(failing->phase(), Phase::downloading);
    dialogs.yes_no_answers = {true};
    press_close(*failing);
    // The test holds a strong reference in this case, which is what allows the phase and the flag
    // to be read after the window has gone.
    EXPECT_EQ(failing->phase(), Phase::closed);
    EXPECT_TRUE(failing->cancellation()->load());

    // A default fault puts the route back to normal delivery; otherwise the slow setting from the
    // retry would still apply to the next dialog.
    demo->server().set_fault(EXE_ROUTE, demo::Fault{});
    auto verified = open(offer(false, sha256_of(*served)));
    press(part(verified->path(Part::update)));
    ASSERT_TRUE(waits_for_status(*verified, STATUS_DONE));
    EXPECT_EQ(verified->phase(), Phase::restarting);
    // The update is already verified here, so leaving asks no question and goes straight from
    // restarting to closed.
    press(part(verified->path(Part::later)));
    EXPECT_EQ(verified->phase(), Phase::closed);
}

// Calls the three hand-off methods directly, in place of a worker whose results arrive late. Each
// has to notice that the window is missing before it touches a widget, and a success must not
// schedule the replacement either.
TEST_F(UpdateDialog, HandOffsAfterTheWindowIsGoneDoNothing) {
    auto dialog = open(offer(false, "00"));
    destroy_window(dialog->path(Part::window));
    const std::size_t scheduled = timers();
    dialog->_update_gui(50, 1, 2, 3, 4);
    dialog->_on_error("kesildi");
    dialog->_on_success("C:\\Temp\\yeni.exe");
    EXPECT_EQ(timers(), scheduled);  // no replacement
    EXPECT_EQ(dialog->bar().percent, 0.0);
    EXPECT_FALSE(dialog->is_downloading());
    EXPECT_EQ(out->text(), "");
}

// "Daha Sonra" while the download runs: its result would find no window,
// so the download stops at its next piece and its file goes with it.
TEST_F(UpdateDialog, LaterDuringADownloadStopsItAndLeavesNoFile) {
    auto body = executable_body(MiB + 4096, 6);
    serve(body);
    trickle(64 * 1024, 80ms);
    const std::time_t started = std::time(nullptr);
    std::weak_ptr<LauncherUpdateModal> alive = open(offer(false, sha256_of(*body)));
    auto cancel = alive.lock()->cancellation();
    press(part(alive.lock()->path(Part::update)));
    ASSERT_TRUE(pump_until([&] { return text(part(alive.lock()->path(Part::bytes))) != "0.0 MB (%0)"; }));
    // Taken before the press, so that a timer left behind by the closed dialog or set by a late
    // hand-off would raise the count.
    const std::size_t scheduled = timers();
    press(part(alive.lock()->path(Part::later)));
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(dialogs.shown.empty());  // nothing asked
    EXPECT_TRUE(cancel->load());

    const auto pressed_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump_until([&] { return updater_seen.expired(); }, 5s));
    // Stopped, not run to its end (the whole body takes about a second here).
    EXPECT_LT(seconds_since(pressed_at), 0.6);
    // Gives a hand-off that is still queued the chance to run before the timers are counted again.
    pump_pending();
    EXPECT_EQ(timers(), scheduled);
    for (std::time_t s = started - 1; s <= std::time(nullptr) + 1; ++s)
        EXPECT_FALSE(platform->exists(platform->temp + "\\Velmora_Launcher_update_" + std::to_string(s) + ".exe"));
    EXPECT_EQ(out->text(), "");
}

// A download from loopback ends within the progress meter's interval of its
// first report: the figures still end with the whole file, beside the full
// bar, with or without an announced length.
TEST_F(UpdateDialog, ASuccessShowsTheFinalFigures) {
    auto body = executable_body(1536 * 1024, 8);
    serve(body);
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "content-length" : "no content-length");
        // A default fault is normal delivery, so the setting made in each round also undoes the
        // one before it.
        demo::Fault fault;
        if (!announced) fault.kind = demo::Fault::Kind::no_content_length;
        demo->server().set_fault(EXE_ROUTE, fault);
        auto dialog = open(offer(false, sha256_of(*body)));
        press(part(dialog->path(Part::update)));
        ASSERT_TRUE(waits_for_status(*dialog, STATUS_DONE));
        // Without an announced length the total can come only from the bytes received, yet the
        // finished label must read the same in both rounds.
        EXPECT_EQ(text(part(dialog->path(Part::bytes))), "1.5 MB / 1.5 MB (%100)");
        EXPECT_TRUE(std::regex_match(text(part(dialog->path(Part::speed))), std::regex("⚡ \\d+\\.\\d MB/s • Kalan: ~0 sn")))
            << text(part(dialog->path(Part::speed)));
        EXPECT_EQ(dialog->bar().percent, 100.0);
        // Closes this round's dialog so that the next one opens on its own.
        destroy_window(dialog->path(Part::window));
    }
}

// The main window opens the dialog for the offer its update check finds.
TEST_F(UpdateDialog, TheMainWindowsCheckOpensItOverTheRootWindow) {
    // The document has no is_mandatory key, and the checks below expect the badge: a version
    // description without that key is treated as mandatory. The demo server fills in its own
    // address and the executable's digest for the two placeholders.
    demo->server().set_document("version.json", R"({"version": "v1.2.0",
        "download_url": "${BASE_URL}/Velmora_Launcher.exe", "sha256_hash": "${EXE_SHA256}",
        "release_notes": "• Daha hızlı indirme"})");
    const ScopedDpi dpi(tk(), 96);
    make_launcher(*platform, dialogs, "C:\\Users\\Oyuncu\\launcher_config.json");
    std::string modal;
    // The main window creates the dialog by itself, so no pointer to it is available. It is
    // recognised among the root's children by its class and title.
    ASSERT_TRUE(pump_until(
        [&] {
            for (const std::string& child : Widget::root(tk()).children())
                if (call({"winfo", "class", child}) == "Toplevel" && call({"wm", "title", child}) == TITLE)
                    modal = child;
            return !modal.empty();
        },
        5s));
    EXPECT_EQ(call({"wm", "transient", modal}), ".");
    EXPECT_EQ(call({"grab", "current"}), modal);
    // The same centring as over a test parent, but without the limit at 0, since the main window
    // is larger than the dialog. The width is the plain 540: a mandatory offer has no later button
    // to widen the row.
    const int x = std::stoi(call({"winfo", "rootx", "."})) + (std::stoi(call({"winfo", "width", "."})) - 540) / 2;
    const int y = std::stoi(call({"winfo", "rooty", "."})) + (std::stoi(call({"winfo", "height", "."})) - 510) / 2;
    pump_until([&] { return call({"winfo", "ismapped", modal}) == "1"; });
    EXPECT_EQ(call({"wm", "geometry", modal}), "540x510+" + std::to_string(x) + "+" + std::to_string(y));

    // A mandatory offer (no is_mandatory key): the badge, and no later button.
    std::vector<std::string> texts;
    // A std::function and not a plain lambda, because the body has to call itself by name to go
    // down the tree.
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
        for (const std::string& child : Widget(&tk(), path).children()) {
            const std::string kind = call({"winfo", "class", child});
            if (kind == "Label" || kind == "Button") texts.push_back(call({child, "cget", "-text"}));
            walk(child);
        }
    };
    walk(modal);
    auto shows = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(shows("Mevcut: v1.1.0"));
    EXPECT_TRUE(shows("Yeni: v1.2.0"));
    EXPECT_TRUE(shows("⚡ Zorunlu Güncelleme"));
    EXPECT_FALSE(shows("Daha Sonra"));

    // Ends the launcher while the interpreter and the demo server it uses are still there.
    launcher_.reset();  // its hand-off closes; the dialog's window goes with the test's windows
}

// A download that fails behind a long signed address: the banner keeps to
// four lines above the buttons, every button stays wholly in the dialog, and
// neither the banner nor the diagnostic line shows the query or fragment.
TEST_F(UpdateDialog, AFailureBehindALongSignedAddressKeepsEveryButtonAndHidesTheQuery) {
    // The address grows in steps: 13 folder names bring it to 427 characters, the file name and
    // the query's keys to 495, one block of digits to 511 and the fragment to 517. Most of that
    // length is path, which stays after the query is cut, so the banner still has to shorten the
    // address to keep within its lines.
    for (bool mandatory : {true, false}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        auto dialog = open(offer(mandatory));
        std::string address = "https://cdn.velmora.example/releases/";
        while (address.size() < 420) address += "Velmora_Launcher_yedek_sunucu/";
        address += "Velmora_Launcher.exe?X-Amz-Credential=GIZLI-ANAHTAR&X-Amz-Signature=";
        while (address.size() < 500) address += "0123456789abcdef";
        address += "#parca";
        ASSERT_GE(address.size(), 500u);
        dialog->_on_error("HTTP 403 at " + address + " (redirected)");
        ASSERT_TRUE(pump_until([&] { return call({"winfo", "ismapped", dialog->path(Part::error)}) == "1"; }));
        call({"update", "idletasks"});

        const std::string shown = text(part(dialog->path(Part::error)));
        EXPECT_EQ(shown.find("GIZLI"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Signature"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("parca"), std::string::npos) << shown;
        EXPECT_EQ(shown.rfind("Hata: HTTP 403 at https://cdn.velmora.example/releases/", 0), 0u) << shown;
        EXPECT_NE(shown.find("Manuel indirme butonunu"), std::string::npos);
        // Measured with the banner's own font and its wrap length of 450, so the count is the
        // number of lines the player sees.
        EXPECT_LE(ui::wrapped_lines(tk(), ui::tk::font(8, true), shown, 450), 4) << shown;
        const std::string line = out->lines_starting("Update download error: ");
        // The diagnostic line keeps the path down to the file name, and the words after the
        // address follow it directly: what is removed ends where the address ends, not at the end
        // of the message.
        EXPECT_NE(line.find("Velmora_Launcher.exe (redirected)"), std::string::npos) << line;
        EXPECT_EQ(line.find("GIZLI"), std::string::npos) << line;

        // Gives left, top, width and height in screen coordinates, in that order, so that widgets
        // from different frames can be compared with the window.
        const auto box = [&](const std::string& w) {
            return std::vector<int>{std::stoi(call({"winfo", "rootx", w})), std::stoi(call({"winfo", "rooty", w})),
                                    std::stoi(call({"winfo", "width", w})), std::stoi(call({"winfo", "height", w}))};
        };
        const auto window = box(dialog->path(Part::window));
        std::vector<Widget> buttons = {part(dialog->path(Part::manual)), part(dialog->path(Part::update))};
        if (!mandatory) buttons.push_back(part(dialog->path(Part::later)));
        for (const Widget& button : buttons) {
            SCOPED_TRACE(text(button));
            EXPECT_EQ(call({"winfo", "ismapped", button.path()}), "1");
            const auto b = box(button.path());
            // A widget squeezed by the packer stays mapped and merely gets less than it asked for,
            // so being mapped is not enough to show that its text fits.
            EXPECT_GE(b[2], std::stoi(call({"winfo", "reqwidth", button.path()})));
            EXPECT_GE(b[3], std::stoi(call({"winfo", "reqheight", button.path()})));
            EXPECT_GE(b[0], window[0]);
            EXPECT_GE(b[1], window[1]);
            EXPECT_LE(b[0] + b[2], window[0] + window[2]);
            EXPECT_LE(b[1] + b[3], window[1] + window[3]);
        }
        // The banner stands above the buttons, below the progress area.
        EXPECT_LT(box(dialog->path(Part::progress_area))[1], box(dialog->path(Part::error_banner))[1]);
        EXPECT_LT(box(dialog->path(Part::error_banner))[1], box(dialog->path(Part::buttons))[1]);
        destroy_window(dialog->path(Part::window));
    }
}

// Every widget of the dialog is wholly visible (mapped, at least at its
// requested size, inside its parent and the dialog) with the launcher's
// fonts at 96 and 144 dpi, for both kinds of update, while it offers, while
// it downloads and after a failure. Only the notes box may show fewer lines
// than it asks for (it scrolls), but never fewer than three of its five.
class UpdateDialogAtScaling : public UpdateDialog, public ::testing::WithParamInterface<int> {
protected:
    // The scaling needs the interpreter from the base class and must be in force before a test
    // opens its dialog.
    void SetUp() override {
        UpdateDialog::SetUp();
        if (IsSkipped()) return;
        dpi_.emplace(tk(), GetParam());
    }
    // The scaling is put back first, while the interpreter is still there. After a skipped SetUp
    // the optional is empty and the reset does nothing.
    void TearDown() override {
        dpi_.reset();
        UpdateDialog::TearDown();
    }
    struct Box {
        int x, y, w, h;
        // Shared edges count as inside: a box of 100 by 50 at the origin contains one of 40 by 50
        // at x = 60, because 60 + 40 does not exceed 100.
        bool contains(const Box& o) const { return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
    };
    Box box(const std::string& w) {
        const auto n = [&](const char* what) { return std::stoi(call({"winfo", what, w})); };
        return {n("rootx"), n("rooty"), n("width"), n("height")};
    }
    // Compares every shown widget with its requested size, its holder and the window. It starts by
    // finishing the layout, since sizes read with geometry work still pending would belong to the
    // previous state.
    void expect_wholly_visible(const LauncherUpdateModal& dialog) {
        call({"update", "idletasks"});
        pump_pending();
        const Box window = box(dialog.path(Part::window));
        // At least its usual size, scaled for the display (540 x 510 at 96
        // dpi, 810 x 765 at 144), and its progress bar too.
        EXPECT_GE(window.w, std::lround(540 * GetParam() / 96.0));
        EXPECT_GE(window.h, std::lround(510 * GetParam() / 96.0));
        EXPECT_EQ(dialog.bar().bar_width, std::lround(480 * GetParam() / 96.0));
        // The notes box, and the frames that hold it, may lack up to two of
        // the notes' five lines.
        const std::string notes = dialog.path(Part::notes);
        // Two fifths of the requested height stand for two of the five lines; a box that asks for
        // 85 pixels may lack 34.
        const int spare = std::stoi(call({"winfo", "reqheight", notes})) * 2 / 5;
        std::set<std::string> scrolled = {notes};
        // Climbs from the notes to the dialog's window, which ends the loop, and marks each frame
        // on the way. A frame that holds the notes shrinks along with them, so it needs the same
        // allowance.
        for (std::string w = notes; w != dialog.path(Part::window);) scrolled.insert(w = call({"winfo", "parent", w}));
        std::function<void(const std::string&)> walk = [&](const std::string& holder) {
            for (const std::string& child : Widget(&tk(), holder).children()) {
                // The error banner has no geometry manager until a failure; passing over it here
                // also passes over the label inside it.
                if (call({"winfo", "manager", child}).empty()) continue;  // not shown in this phase
                SCOPED_TRACE(child + " " + call({"winfo", "class", child}));
                EXPECT_EQ(call({"winfo", "ismapped", child}), "1");
                const Box b = box(child);
                EXPECT_GE(b.w, std::stoi(call({"winfo", "reqwidth", child})));
                const int wanted = std::stoi(call({"winfo", "reqheight", child}));
                EXPECT_GE(b.h, scrolled.count(child) ? wanted - spare : wanted);
                // Both checks are needed: a child may lie inside the window and still be clipped
                // by its own frame.
                EXPECT_TRUE(box(holder).contains(b));
                EXPECT_TRUE(window.contains(b));
                walk(child);
            }
        };
        walk(dialog.path(Part::window));
    }

private:
    // Optional because the scaling can be set only after the interpreter exists, which is later
    // than the fixture's construction.
    std::optional<ScopedDpi> dpi_;
};

TEST_P(UpdateDialogAtScaling, EveryWidgetIsWhollyVisible) {
    for (bool mandatory : {false, true}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        {
            SCOPED_TRACE("offered, then failed");
            auto dialog = open(offer(mandatory));
            expect_wholly_visible(*dialog);
            // Brings the failure look onto the offered dialog directly, without a download, and
            // with a message long enough to wrap, so that the banner takes its room from the rows
            // above it.
            dialog->_on_error("HTTP 503 at https://cdn.velmora.example/releases/Velmora_Launcher.exe: sunucu şu anda "
                              "yanıt vermiyor, bağlantı zaman aşımına uğradı");
            expect_wholly_visible(*dialog);
            destroy_window(dialog->path(Part::window));
        }
        SCOPED_TRACE("downloading");
        // Slow enough that the dialog can be measured while it is still downloading. Closing it
        // then raises the question about cancelling, for which the answer is set below.
        trickle(16 * 1024, 100ms);
        auto dialog = open(offer(mandatory));
        press(part(dialog->path(Part::update)));
        ASSERT_TRUE(waits_for_status(*dialog, STATUS_DOWNLOADING));
        expect_wholly_visible(*dialog);
        dialogs.yes_no_answers = {true};
        press_close(*dialog);
        ASSERT_FALSE(exists(dialog->path(Part::window)));
    }
}

// Runs the test once at the unscaled size and once at one and a half times that size.
INSTANTIATE_TEST_SUITE_P(Dpi, UpdateDialogAtScaling, ::testing::Values(96, 144));

// The dialog from the keyboard only: it opens with the focus on its main
// button, Tab and Shift-Tab go through its buttons in reading order, Enter
// starts the download, and Escape closes it as its close button does.
class UpdateDialogKeys : public UpdateDialog {
protected:
    // A key pressed where the focus is, as the keyboard does it.
    void key(const char* name) {
        // Tk reports no focus when the application does not hold it; the key then goes to the root
        // window, as an event needs some target.
        std::string target = call({"focus"});
        if (target.empty()) target = ".";
        call({"event", "generate", target, std::string("<KeyPress-") + name + ">"});
        if (call({"winfo", "exists", target}) == "1")  // a press may close its window
            call({"event", "generate", target, std::string("<KeyRelease-") + name + ">"});
        pump_pending();
    }
    // The focus after each of `count` presses of Tab (or Shift-Tab).
    std::vector<std::string> walk(int count, bool back = false) {
        std::vector<std::string> seen;
        for (int i = 0; i < count; ++i) {
            if (back) {
                const std::string target = call({"focus"});
                // The event is generated here and not with key(), which passes no modifiers; the 1
                // sets the Shift bit in the event's state.
                call({"event", "generate", target, "<KeyPress-Tab>", "-state", 1});  // Shift held
                pump_pending();
            } else {
                key("Tab");
            }
            seen.push_back(call({"focus"}));
        }
        return seen;
    }
};

TEST_F(UpdateDialogKeys, TabReachesTheButtonsInOrderAndEnterDownloadsAndEscapeCloses) {
    auto body = executable_body(MiB + 10, 4);
    serve(body);
    std::weak_ptr<LauncherUpdateModal> alive = open(offer(false, sha256_of(*body)));
    auto dialog = alive.lock();
    const std::string modal = dialog->path(Part::window);
    // The forced form claims the focus for the application without waiting for the window manager;
    // the second command then moves it to the button within the dialog.
    call({"focus", "-force", modal});
    call({"focus", dialog->path(Part::update)});
    pump_pending();
    ASSERT_EQ(call({"focus"}), dialog->path(Part::update));
    // Its ring: in the accent, and not lost on the amber button.
    EXPECT_EQ(call({"winfo", "rgb", ".", cget_of(part(dialog->path(Part::update)), "-highlightcolor")}),
              call({"winfo", "rgb", ".", ui::ACCENT_BLUE}));
    EXPECT_NE(cget_of(part(dialog->path(Part::update)), "-highlightthickness"), "0");

    // Round the dialog: the notes (they scroll with the paging keys), manual
    // download, later, update, and again.
    const std::vector<std::string> order = {dialog->path(Part::notes), dialog->path(Part::manual),
                                            dialog->path(Part::later), dialog->path(Part::update)};
    // Starting on the update button, four presses go once round and end where they began; three
    // presses back then meet later, manual and notes.
    std::vector<std::string> forward = walk(4);
    EXPECT_EQ(forward, order);
    std::vector<std::string> backward = walk(3, true);
    EXPECT_EQ(backward, (std::vector<std::string>{order[2], order[1], order[0]}));
    // The manual download's button on a blue background keeps a ring that shows.
    dialog->_on_error("HTTP 500");
    call({"focus", dialog->path(Part::manual)});
    pump_pending();
    EXPECT_EQ(call({"winfo", "rgb", ".", cget_of(part(dialog->path(Part::manual)), "-highlightcolor")}),
              call({"winfo", "rgb", ".", ui::ACCENT_AMBER_DARK}));

    // Enter on the main button downloads.
    call({"focus", dialog->path(Part::update)});
    key("Return");
    ASSERT_TRUE(waits_for_status(*dialog, STATUS_DONE));
    // Releases the test's reference before Escape so that expired() speaks for the window. No
    // question is due: the download is over and the offer is optional.
    dialog.reset();
    key("Escape");
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(dialogs.shown.empty());
}

// Escape asks what the close button asks: during a download whether to
// stop it, for a mandatory update whether to leave the launcher.
TEST_F(UpdateDialogKeys, EscapeAsksTheCloseButtonsQuestions) {
    {
        auto dialog = open(offer(true));
        call({"focus", "-force", dialog->path(Part::update)});
        dialogs.yes_no_answers = {false};
        key("Escape");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, "Zorunlu Güncelleme");
        EXPECT_TRUE(exists(dialog->path(Part::window)));
        destroy_window(dialog->path(Part::window));
    }
    // Clears the question recorded in the first half, so that the count of one below refers to the
    // second dialog alone.
    dialogs.shown.clear();
    trickle(16 * 1024, 100ms);
    auto dialog = open(offer(false));
    call({"focus", "-force", dialog->path(Part::update)});
    // The space bar is Tk's own binding for pressing a focused button, so the download starts
    // without the dialog's handling of Enter.
    key("space");
    ASSERT_TRUE(waits_for_status(*dialog, STATUS_DOWNLOADING));
    dialogs.yes_no_answers = {true};
    key("Escape");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "İndirmeyi İptal Et");
    EXPECT_FALSE(exists(dialog->path(Part::window)));
}

TEST_F(UpdateDialog, HugeReleaseNotesAreCutAfterTwentyThousandCharacters) {
    launcher::UpdateInfo info = offer(false);
    info.release_notes.clear();
    while (info.release_notes.size() < 60000) info.release_notes += "• Çok uzun sürüm notu satırı ğüşiöç\n";
    auto dialog = open(info);
    const std::string shown = call({dialog->path(Part::notes), "get", "1.0", "end-1c"});
    // The limit counts characters, as Tcl's `string length` does, not bytes. A line of these notes
    // has 36 characters in 48 bytes, so 60000 bytes make 1250 lines and 45000 characters; the
    // first 20000 are kept, which ends inside the 556th line, and the ellipsis makes 20001.
    EXPECT_EQ(std::stoi(call({"string", "length", shown})), 20001);
    // The ellipsis takes three bytes in UTF-8, hence the 3 here and in the next check. That check
    // requires the rest to be an exact beginning of the original notes, so the cut may not split a
    // letter of several bytes.
    EXPECT_EQ(shown.substr(shown.size() - 3), "…");
    EXPECT_EQ(info.release_notes.rfind(shown.substr(0, shown.size() - 3), 0), 0u);

    info.release_notes = "Kısa not";
    // Notes below the limit must come through without the ellipsis.
    auto short_one = open(info);
    EXPECT_EQ(call({short_one->path(Part::notes), "get", "1.0", "end-1c"}), "Kısa not");
}

// On a Linux desktop the package is replaced by the player: the offer shows
// the versions, the notes and, for a mandatory version, the badge, and its
// button opens the download page; nothing is downloaded, and closing it
// (a mandatory version too) leaves the launcher running.
TEST_F(UpdateDialog, OnALinuxDesktopTheOfferOpensTheDownloadPage) {
    // Set before the dialog is opened, because this choice of platform is what makes it offer the
    // download page instead of a download.
    platform->style = core::PathStyle::posix;
    for (const bool mandatory : {true, false}) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        dialogs.shown.clear();
        auto dialog = open(offer(mandatory));
        EXPECT_TRUE(dialog->offers_download_page());
        EXPECT_EQ(dialog->path(Part::progress_area), "");
        EXPECT_EQ(dialog->path(Part::manual), "");
        EXPECT_EQ(packed(dialog->path(Part::buttons)),
                  (std::vector<std::string>{dialog->path(Part::later), dialog->path(Part::update)}));
        expect_widget(dialog->path(Part::update),
                      {{"-text", "🌐  İndirme Sayfasını Aç"}, {"-font", "{Segoe UI} 9 bold"}, {"-bg", ui::ACCENT_AMBER},
                       {"-fg", ui::TEXT_DARK}, {"-state", "normal"}, {"-cursor", "hand2"}},
                      {{"-side", "right"}});
        expect_widget(dialog->path(Part::later), {{"-text", "Daha Sonra"}}, {{"-side", "left"}});
        // The header is second in the packing order here, not third as in the downloading dialog,
        // because there is no progress area between it and the buttons.
        const auto title_row = packed(packed(packed(Widget(&tk(), dialog->path(Part::window)).children().at(0))[1])[0]);
        EXPECT_EQ(title_row.size(), mandatory ? 2u : 1u);
        if (mandatory) {
            EXPECT_EQ(cget_of(Widget(&tk(), title_row[1]), "-text"), "⚡ Zorunlu Güncelleme");
        }
        EXPECT_EQ(call({dialog->path(Part::notes), "get", "1.0", "end-1c"}),
                  "• Yeni harita bölgeleri\n• Daha hızlı mağaza");

        if (mandatory) {
            // Closing asks nothing and ends nothing.
            press_close(*dialog);
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_EQ(dialog->phase(), LauncherUpdateModal::Phase::closed);
            EXPECT_TRUE(parent.exists());
        } else {
            // Here the main button opens the page and closes the dialog as well, unlike the manual
            // button of the downloading dialog, which leaves it open.
            press(part(dialog->path(Part::update)));
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].kind, "url");
            EXPECT_EQ(dialogs.shown[0].message, backend->api_base_url + "/indir");
            EXPECT_EQ(dialog->phase(), LauncherUpdateModal::Phase::closed);
        }
    }
    EXPECT_EQ(downloads_requested(), 0u);
}

// The Linux launcher asks the demo backend for the version at start, and a
// newer one comes up as the download-page offer over the main window.
TEST_F(UpdateDialog, TheLinuxLaunchersCheckOffersTheDemoBackendsNewerVersion) {
    demo->server().set_document("version.json", R"({"version": "v1.2.0", "is_mandatory": true,
        "release_notes": "• Linux paketi için yeni sürüm"})");
    // The path style and the home folder are set before the launcher is made, so that its version
    // check at start already runs as on a Linux desktop.
    platform->style = core::PathStyle::posix;
    platform->home = "/home/deck";
    platform->add_folder("/home/deck/.config/Velmora");
    make_launcher(*platform, dialogs, "/home/deck/.config/Velmora/launcher_config.json");
    std::string modal;
    ASSERT_TRUE(pump_until(
        [&] {
            for (const std::string& child : Widget::root(tk()).children())
                if (call({"winfo", "class", child}) == "Toplevel" && call({"wm", "title", child}) == TITLE)
                    modal = child;
            return !modal.empty();
        },
        5s));
    std::vector<std::string> texts;
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
        for (const std::string& child : Widget(&tk(), path).children()) {
            const std::string kind = call({"winfo", "class", child});
            if (kind == "Label" || kind == "Button") texts.push_back(call({child, "cget", "-text"}));
            if (kind == "Button" && call({child, "cget", "-text"}) == "🌐  İndirme Sayfasını Aç") {
                EXPECT_EQ(call({"winfo", "ismapped", child}), "1");
            }
            walk(child);
        }
    };
    // The walk below also checks that the page button is mapped, so the window has to be on screen
    // first.
    pump_until([&] { return call({"winfo", "ismapped", modal}) == "1"; });
    walk(modal);
    auto shows = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(shows("Yeni: v1.2.0"));
    EXPECT_TRUE(shows("⚡ Zorunlu Güncelleme"));
    EXPECT_TRUE(shows("🌐  İndirme Sayfasını Aç"));
    EXPECT_TRUE(shows("Daha Sonra"));
    // The offer must not show the automatic button beside the page button, as the package is
    // replaced by the player.
    EXPECT_FALSE(shows("🚀  Otomatik Güncelle ve Yeniden Başlat"));
    EXPECT_EQ(downloads_requested(), 0u);
    launcher_.reset();
}

TEST(ShownAddress, QueriesAndFragmentsLeaveEveryAddress) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"no address here?", "no address here?"},
        {"https://a.example/x.exe", "https://a.example/x.exe"},
        {"https://a.example/x.exe?token=S3CRET", "https://a.example/x.exe"},
        {"HTTP://A.example/x#frag and more", "HTTP://A.example/x and more"},
        {"failed at 'http://a/b?c=d', then https://e/f?g#h.", "failed at 'http://a/b', then https://e/f."},
        {"(see https://a/b?x=1)", "(see https://a/b)"},
        {"ftp://a/b?c stays", "ftp://a/b?c stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::without_address_queries(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace velmora::testing
