// The library card's install, update, repair and remove, end to end: a demo
// backend on loopback serves the library and the mod files, the window runs
// on the in-memory platform with a game folder whose path has spaces,
// Turkish letters and "!", the card's buttons are pressed and the boxes and
// questions are answered by the test. Files on disk are checked by digest.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mods/install_manifest.hpp"
#include "mods/install_record.hpp"
#include "mods/placement_journal.hpp"
#include "mods/list_signature.hpp"
#include "platform/ed25519.hpp"
#include "platform/sha256.hpp"
#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "support/test_data.hpp"
#include "ui/services/mod_installer.hpp"
#include "ui/views/mod_card.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the window against the demo server and judges each step by the card's texts, the scripted
// dialogs and the files of the in-memory platform. A test builds library entries with record(),
// which also makes the server serve the listed bytes, hands them to open() or reopen(), and then
// alternates press() with next_box() or pump_until(). SetUp has to place the game folder and the
// configuration first, because the window settles its mods folder when open() makes it. The
// dialogs collect in one growing list, so a box number counts from the start of the test and not
// from the last press.
const std::string GAME = "D:\\Oyunlar\\The Bus Türkçe! Sürüm";
// Equals mods_folder() as long as game_folder() is not overridden, so a fixture with another game
// folder has to use the method.
const std::string MODS = GAME + "\\TheBus\\Content\\Paks\\~mods";
const std::string RECORD = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\installed_mods.json";
// The title record() gives when a test passes none. The expected messages put it between single
// quotes, and the visibility test relies on its length.
const std::string TITLE =
    "Kestrava Şehir Merkezi Genişletilmiş Gece Trafiği ve Özel Çağrı Düğümü Paketi — Büyük Otobüs Hatları İçeren "
    "Ücretsiz Güncellemeler";

using Files = std::vector<std::pair<std::string, std::string>>;  // listed path, contents

// Holds the demo server and two versions of one mod, and offers helpers that name cards by their
// index in the library, from 0.
class ModInstallCard : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // lines below would go on with a fixture that was not set up.
        if (IsSkipped()) return;
        demo = std::make_unique<DemoBackend>();
        *backend = demo->config();
        // Without a key the unsigned lists made by record() can be installed. The keyed test sets
        // one and then finds no install button on such a card.
        backend->update_public_key.clear();
        platform->add_folder(mods_folder());
        // Written before any launcher exists, so the window starts with this folder; open()
        // asserts that mods_dir() followed it.
        platform->add_file(kConfig, json{{"custom_game_dir", game_folder()}}.dump());
        // Belongs to no record. The removal test reads it back to show that a file outside the
        // mod's recorded set stays.
        platform->add_file(mods_folder() + "\\Benim Modum!\\kendi.pak", "kullanıcının kendi dosyası");
    }
    // GoogleTest calls SetUp after construction, so an override in a derived fixture already
    // decides the configuration and folders written there.
    virtual std::string game_folder() const { return GAME; }
    std::string mods_folder() const { return game_folder() + "\\TheBus\\Content\\Paks\\~mods"; }

    // The library's record of mod `id` at `version`, its files served.
    json record(const std::string& id, const std::string& version, const Files& files,
                const std::string& title = TITLE) {
        json list = json::array();
        for (const auto& [path, bytes] : files) {
            // The size of the list before the push is the file's index, so the first file of
            // v1.0.0 gets /dosyalar/kestrava-sehir/v1.0.0/0. The version in the route keeps the
            // same path of two versions apart on the server.
            const std::string route = route_of(id, version, list.size());
            // The server gets its own copy of the bytes, so the caller's Files may go out of
            // scope.
            demo->server().set_file(route, std::make_shared<const std::string>(bytes));
            // Digest and size are taken from the very bytes served, so a finished download matches
            // its listing. The url is a route without a host, to be joined to the server's base
            // address.
            list.push_back({{"path", path}, {"sha256", sha256_of(bytes)}, {"size", bytes.size()}, {"url", route}});
        }
        return {{"id", id}, {"title", title}, {"version", version}, {"description", "Açıklama"}, {"files", list}};
    }
    // Shared by record() and the tests, so a fault or an expected request names exactly the route
    // that was listed.
    static std::string route_of(const std::string& id, const std::string& version, std::size_t index) {
        return "/dosyalar/" + id + "/" + version + "/" + std::to_string(index);
    }

    // Replaces the served document, which the window sees at its next fetch; cards already drawn
    // do not change by this alone.
    void serve(const json& records) { demo->server().set_document("library.json", json{{"library", records}}.dump()); }
    void open(const json& records) {
        // The library has to be in place before the launcher is made, since its first fetch starts
        // by itself.
        serve(records);
        make_launcher();
        ASSERT_TRUE(wait_for_library_draw());
        ASSERT_EQ(window().mods_dir(), mods_folder());
        settle();
    }
    // Opens the library again (a new fetch, new cards).
    void reopen(const json& records) {
        serve(records);
        window().window().show_view("library");
        ASSERT_TRUE(pump_until([&] { return library_drawn(); }));
        settle();
    }
    // Handles what is waiting, lays the list out, lets Tk do its idle work such as geometry, and
    // pumps again for whatever that queued. Without it a test could read texts or sizes from
    // before the last change.
    void settle() {
        pump_pending();
        window().content().layout_now();
        call({"update", "idletasks"});
        pump_pending();
    }

    // Cards begin at part 1, so card 0 is part 1. The path is empty while a card is not built, for
    // instance when it is scrolled out of view.
    std::string card(std::size_t index) { return window().content().part(1 + index); }
    // Every widget beneath `path` with its text, depth first.
    void texts_beneath(const std::string& path, std::vector<std::pair<std::string, std::string>>& found) {
        for (const std::string& child : children(path)) {
            // The class is asked first because a plain frame has no -text option and cget would
            // fail on it. The walk still goes down into widgets of every class.
            const std::string kind = class_of(child);
            if (kind == "Button" || kind == "Label") found.emplace_back(child, cget(child, "-text"));
            texts_beneath(child, found);
        }
    }
    std::vector<std::string> texts(std::size_t index) {
        std::vector<std::pair<std::string, std::string>> found;
        const std::string path = card(index);
        // A card that is not built gives no texts, so shows() answers false for it as well. A test
        // that expects a text to be absent should know that the card is there.
        if (!path.empty()) texts_beneath(path, found);
        std::vector<std::string> all;
        for (const auto& [widget, text] : found) all.push_back(text);
        return all;
    }
    bool shows(std::size_t index, const std::string& text) {
        for (const std::string& shown : texts(index))
            if (shown == text) return true;
        return false;
    }
    // For lines whose figures change, such as the progress line. A match further inside the text
    // does not count, since rfind starting at 0 can match at position 0 alone.
    bool shows_prefix(std::size_t index, const std::string& prefix) {
        for (const std::string& shown : texts(index))
            if (shown.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // The widget of the card showing `text`; empty when none.
    std::string widget_with(std::size_t index, const std::string& text) {
        std::vector<std::pair<std::string, std::string>> found;
        texts_beneath(card(index), found);
        // The first match in depth-first order wins when a card shows the same text twice.
        for (const auto& [widget, shown] : found)
            if (shown == text) return widget;
        return {};
    }
    void press(std::size_t index, const std::string& text) {
        const std::string button = widget_with(index, text);
        // Stops before Tk is handed an empty command name. A failed assertion leaves press() but
        // not the calling test.
        ASSERT_FALSE(button.empty()) << "no " << text << " on card " << index;
        // Runs the button's command without a pointer event; Tk ignores invoke on a disabled
        // button.
        call({button, "invoke"});
    }
    // Waits for the next box or question after the `before`th.
    ScriptedDialogs::Shown next_box(std::size_t before, std::chrono::milliseconds limit = 30s) {
        // Waits until the list is longer than `before`, so next_box(0) returns the first box and
        // next_box(1) the second. A box that was already shown is returned at once, even if others
        // followed it.
        EXPECT_TRUE(pump_until([&] { return dialogs.shown.size() > before; }, limit));
        settle();
        // After a timeout the expectation above has failed already; the empty value keeps the read
        // inside the list and lets the test go on.
        return dialogs.shown.size() > before ? dialogs.shown[before] : ScriptedDialogs::Shown{};
    }

    // Takes a path relative to the mods folder, with backslashes. A missing path and a folder both
    // give nullopt.
    std::optional<std::string> on_disk(const std::string& path) {
        const std::string full = mods_folder() + "\\" + path;
        if (platform->file_kind(full) != platform::FileKind::file) return std::nullopt;
        return platform->file(full);
    }
    // Looks at the listed files and ignores others, so a test that expects a file to be gone has
    // to ask on_disk() itself. Comparing digests keeps a failure message short for files of
    // several megabytes.
    void expect_set(const Files& files) {
        for (const auto& [path, bytes] : files) {
            const auto found = on_disk(path);
            ASSERT_TRUE(found) << path;
            EXPECT_EQ(sha256_of(*found), sha256_of(bytes)) << path;
        }
    }
    // Keeps the mod file routes and leaves out the library fetch and other requests of the window.
    std::vector<std::string> file_requests() {
        std::vector<std::string> paths;
        for (const demo::RecordedRequest& request : demo->server().requests())
            if (request.path.rfind("/dosyalar/", 0) == 0) paths.push_back(request.path);
        return paths;
    }
    // The name is compared with its case. A missing header gives an empty string, which the Range
    // check in the resume test then reports as a failure.
    static std::string header(const demo::RecordedRequest& request, const std::string& name) {
        for (const auto& [key, value] : request.headers)
            if (key == name) return value;
        return {};
    }

    std::unique_ptr<DemoBackend> demo;
    // Seed text and size together fix the contents, so equal arguments give equal bytes.
    const Files v1{{"Kestrava Şehir\\Harita_P.pak", bytes_of("harita v1", 300000)},
                   {"Kestrava Şehir\\Harita_P.utoc", bytes_of("dizin v1", 4000)}};
    // Against v1 the .pak at index 0 changes, the .utoc at index 1 stays byte for byte the same,
    // and index 2 is new. An update therefore needs indexes 0 and 2; the journal test builds its
    // staged files on that.
    const Files v2{{"Kestrava Şehir\\Harita_P.pak", bytes_of("harita v2", 310000)},
                   {"Kestrava Şehir\\Harita_P.utoc", bytes_of("dizin v1", 4000)},
                   {"Kestrava Şehir\\Yeni Hat!\\Hat_12.pak", bytes_of("hat 12", 70000)}};
};

// The box numbers run through the whole test: install 0, update 1, refused repair 2 and 3,
// accepted repair 4 to 6, removal 7. A box added in the middle shifts all that follow.
TEST_F(ModInstallCard, InstallUpdateRepairAndRemoveEndToEnd) {
    open(json::array({record("kestrava-sehir", "v1.0.0", v1)}));
    EXPECT_TRUE(shows(0, "Sürüm: v1.0.0"));
    EXPECT_FALSE(shows(0, "🗑️  Kaldır"));

    // Install.
    press(0, "⬇️  Kur");
    auto box = next_box(0);
    EXPECT_EQ(box.kind, "info");
    EXPECT_EQ(box.title, "Kurulum Tamamlandı");
    EXPECT_EQ(box.message, "'" + TITLE + "' hazır.");
    // The path of Tk's root window, so the box belongs to the main window.
    EXPECT_EQ(box.parent, ".");
    expect_set(v1);
    EXPECT_FALSE(shows(0, "⬇️  Kur"));
    EXPECT_TRUE(shows(0, "🟢  OYUNA GİR"));
    EXPECT_TRUE(shows(0, ui::VERIFY_BUTTON_TEXT));
    EXPECT_TRUE(shows(0, "🗑️  Kaldır"));

    // Update: the library offers v2.0.0.
    reopen(json::array({record("kestrava-sehir", "v2.0.0", v2)}));
    EXPECT_TRUE(shows(0, "Sürüm: v1.0.0 → v2.0.0"));
    press(0, "🔄  Güncelle");
    box = next_box(1);
    EXPECT_EQ(box.kind, "info");
    EXPECT_EQ(box.message, "'" + TITLE + "' hazır.");
    expect_set(v2);
    EXPECT_TRUE(shows(0, "Sürüm: v2.0.0"));
    EXPECT_FALSE(shows(0, "🔄  Güncelle"));

    // Repair: one byte changed; "no" fetches nothing, "yes" fetches exactly that file.
    std::string corrupt = v2[0].second;
    // Flips one bit and leaves the length at 310000, so a check of sizes alone would miss it.
    corrupt[1234] ^= 1;
    platform->add_file(MODS + "\\Kestrava Şehir\\Harita_P.pak", corrupt);
    // Forgets the requests of the install and the update, so the lists below hold the repair's
    // requests alone.
    demo->server().clear_requests();
    // One answer per question: the first check is told no, the second yes.
    dialogs.yes_no_answers = {false, true};
    press(0, ui::VERIFY_BUTTON_TEXT);
    box = next_box(2);
    EXPECT_EQ(box.kind, "warning");
    box = next_box(3);
    EXPECT_EQ(box.kind, "yes_no");
    EXPECT_EQ(box.message, "Bozuk ya da eksik 1 dosya yeniden indirilsin mi?");
    // There is nothing to wait for when nothing should happen, so events are pumped for a fixed
    // 300 ms in which a wrongly started download would show.
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(dialogs.shown.size(), 4u);
    EXPECT_TRUE(file_requests().empty());
    EXPECT_EQ(sha256_of(*on_disk("Kestrava Şehir\\Harita_P.pak")), sha256_of(corrupt));

    press(0, ui::VERIFY_BUTTON_TEXT);
    EXPECT_EQ(next_box(4).kind, "warning");
    EXPECT_EQ(next_box(5).message, "Bozuk ya da eksik 1 dosya yeniden indirilsin mi?");
    box = next_box(6);
    EXPECT_EQ(box.kind, "info");
    EXPECT_EQ(box.message, "'" + TITLE + "' hazır.");
    expect_set(v2);
    // A single request for index 0: the two intact files are not fetched again, and the damaged
    // one comes in one piece.
    EXPECT_EQ(file_requests(), std::vector<std::string>{route_of("kestrava-sehir", "v2.0.0", 0)});

    // Remove: asked first; exactly the recorded files go.
    dialogs.yes_no_answers = {true};
    press(0, "🗑️  Kaldır");
    box = next_box(7);
    EXPECT_EQ(box.kind, "yes_no");
    // Counts the installed v2.0.0 set, which has three files where v1.0.0 had two.
    EXPECT_EQ(box.message, "'" + TITLE + "' kaldırılsın mı? Bu modun 3 dosyası silinir.");
    // A removal brings no closing box, so the return of the install button is the sign that it has
    // ended.
    ASSERT_TRUE(pump_until([&] { return shows(0, "⬇️  Kur"); }, 20s));
    for (const auto& [path, bytes] : v2) EXPECT_FALSE(on_disk(path)) << path;
    EXPECT_EQ(on_disk("Benim Modum!\\kendi.pak"), "kullanıcının kendi dosyası");
    EXPECT_FALSE(shows(0, "🗑️  Kaldır"));
    EXPECT_EQ(dialogs.shown.size(), 8u);  // a removal ends without a box
    // The captured output must not name the address of a downloaded file, although several were
    // fetched by now.
    EXPECT_EQ(out->text().find("/dosyalar/"), std::string::npos);
}

// What a card offers rests on the record and the disk as they were when
// the library was drawn; a new reply looks at both again, so a mod whose
// file the player deleted meanwhile is offered for installing again.
TEST_F(ModInstallCard, ANewReplyLooksAtTheDiskAgain) {
    open(json::array({record("kestrava-sehir", "v1.0.0", v1)}));
    press(0, "⬇️  Kur");
    EXPECT_EQ(next_box(0).kind, "info");
    EXPECT_TRUE(shows(0, "🗑️  Kaldır"));
    // One of the two files is enough. The .pak and the install record are still there, yet the
    // card must go back to offering the install.
    platform->remove(MODS + "\\Kestrava Şehir\\Harita_P.utoc");
    reopen(json::array({record("kestrava-sehir", "v1.0.0", v1)}));
    EXPECT_TRUE(shows(0, "⬇️  Kur"));
    EXPECT_FALSE(shows(0, "🗑️  Kaldır"));
}

TEST_F(ModInstallCard, ACancelledTransferResumesAtTheNextPress) {
    // 4u << 20 is 4194304 bytes, which the progress line shows as 4.0 MB.
    const Files big{{"Büyük Paket\\Dev.pak", bytes_of("dev paket", 4u << 20)}};
    open(json::array({record("buyuk-paket", "v1.0.0", big)}));
    const std::string route = route_of("buyuk-paket", "v1.0.0", 0);
    // 64 KiB every 20 ms makes 64 pieces and about 1.3 seconds, which leaves time to cancel after
    // the first megabyte at roughly 0.3 seconds.
    demo->trickle(route, 64 * 1024, 20ms);

    press(0, "⬇️  Kur");
    // Queued first, then the progress line of the running transfer.
    ASSERT_TRUE(pump_until([&] { return shows_prefix(0, "0.") || shows_prefix(0, "1."); }, 20s));
    // Waiting for a whole megabyte makes sure there is something to resume, so the later range
    // cannot rightly start at zero.
    ASSERT_TRUE(pump_until([&] { return shows_prefix(0, "1."); }, 20s)) << "no megabyte arrived";
    EXPECT_TRUE(shows(0, "✖  İptal"));
    EXPECT_FALSE(shows(0, "⬇️  Kur"));
    // Checks the fixed parts of the line, the total and the rate unit; the received amount and the
    // rate itself differ from run to run.
    bool line_as_told = false;
    for (const std::string& text : texts(0))
        line_as_told |= text.find(" / 4.0 MB • ") != std::string::npos && text.find(" MB/s • ") != std::string::npos;
    EXPECT_TRUE(line_as_told);

    press(0, "✖  İptal");
    ASSERT_TRUE(pump_until([&] { return shows(0, "⬇️  Kur"); }, 20s));
    EXPECT_TRUE(shows_prefix(0, "Yarım kalan indirme: %"));
    EXPECT_FALSE(shows(0, "✖  İptal"));
    pump_until([] { return false; }, 200ms);
    EXPECT_TRUE(dialogs.shown.empty()) << "a cancel shows no box";

    // The second press runs at full speed, and with the old requests forgotten the last recorded
    // one belongs to it.
    demo->server().clear_faults();
    demo->server().clear_requests();
    press(0, "⬇️  Kur");
    const auto box = next_box(0);
    EXPECT_EQ(box.message, "'" + TITLE + "' hazır.");
    expect_set(big);
    const auto requests = demo->server().requests();
    ASSERT_FALSE(requests.empty());
    const std::string range = header(requests.back(), "Range");
    EXPECT_EQ(range.rfind("bytes=", 0), 0u) << "resumed without a range";
    // A range from byte 0 would fetch the whole file again, so this shows that the bytes kept from
    // the cancelled transfer were used.
    EXPECT_NE(range, "bytes=0-");
    EXPECT_FALSE(shows_prefix(0, "Yarım kalan indirme"));
}

// Installs share one queue and run in the order of the presses, while a check on another card does
// not wait for that queue.
TEST_F(ModInstallCard, RequestsQueueAndRunOneAtATimeWhileAnotherCardsCheckWorks) {
    const Files a{{"A Modu\\a.pak", bytes_of("a", 1u << 20)}};
    const Files b{{"B Modu\\b.pak", bytes_of("b", 200000)}};
    const std::string checked = bytes_of("c", 5000);
    // Put on disk by the test itself. The third entry carries neither an id nor a url, so its card
    // serves for the check alone.
    platform->add_file(MODS + "\\C Modu\\c.pak", checked);
    open(json::array({record("a-modu", "v1", a, "Ağır Mod"), record("b-modu", "v1", b, "Bekleyen Mod"),
          {{"title", "Elle Kurulan"},
           {"files", {{{"path", "C Modu\\c.pak"}, {"sha256", sha256_of(checked)}, {"size", checked.size()}}}}}}));
    // 1 MiB in pieces of 32 KiB, 20 ms apart, takes about 0.6 seconds, long enough for the second
    // request to be seen waiting.
    demo->trickle(route_of("a-modu", "v1", 0), 32 * 1024, 20ms);

    press(0, "⬇️  Kur");
    press(1, "⬇️  Kur");
    ASSERT_TRUE(pump_until([&] { return shows(1, ui::INSTALL_QUEUED_TEXT) && shows_prefix(0, "0."); }, 20s));
    EXPECT_TRUE(shows(1, "✖  İptal"));

    // The third card's check runs meanwhile.
    press(2, ui::VERIFY_BUTTON_TEXT);
    // The check's box comes first, before either install has reported.
    auto box = next_box(0);
    EXPECT_EQ(box.title, "Bütünlük Onayı");
    EXPECT_NE(box.message.find("Elle Kurulan"), std::string::npos);
    EXPECT_TRUE(shows(1, ui::INSTALL_QUEUED_TEXT));
    // While the second card still says it is queued, its file must not have been asked for.
    for (const std::string& path : file_requests()) EXPECT_NE(path, route_of("b-modu", "v1", 0));

    demo->server().clear_faults();
    EXPECT_EQ(next_box(1).message, "'Ağır Mod' hazır.");
    EXPECT_EQ(next_box(2).message, "'Bekleyen Mod' hazır.");
    expect_set(a);
    expect_set(b);
}

TEST_F(ModInstallCard, ACardScrolledAwayAndBackShowsTheRunningWork) {
    json records = json::array({record("kestrava-sehir", "v1.0.0", v1)});
    // Sixty short entries make the list long enough for the first card to leave the built range at
    // the far end.
    for (int i = 0; i < 60; ++i) records.push_back({{"title", "Liste Modu " + std::to_string(i)}});
    open(records);
    // 300000 bytes at 8 KiB every 30 ms take about 1.1 seconds, so the transfer is still running
    // while the list scrolls there and back.
    demo->trickle(route_of("kestrava-sehir", "v1.0.0", 0), 8 * 1024, 30ms);
    press(0, "⬇️  Kur");
    ASSERT_TRUE(pump_until([&] { return shows(0, "✖  İptal"); }, 10s));
    const std::string first = card(0);

    window().content().scroll_to(1);
    settle();
    EXPECT_TRUE(card(0).empty()) << "the first card is still built";
    window().content().scroll_to(0);
    settle();
    // Needed before the texts are read, because an unbuilt card would pass any check for an absent
    // text.
    ASSERT_FALSE(card(0).empty());
    // A different widget path shows that the card was built anew, so its cancel button comes from
    // the running work and not from a widget that survived.
    EXPECT_NE(card(0), first);
    EXPECT_TRUE(shows(0, "✖  İptal"));
    EXPECT_FALSE(shows(0, "⬇️  Kur"));
    ASSERT_TRUE(pump_until([&] { return shows_prefix(0, "0.") || shows_prefix(0, "0.0 / "); }, 10s));

    // The button of the rebuilt card must still reach the transfer that was started from the old
    // one.
    press(0, "✖  İptal");
    ASSERT_TRUE(pump_until([&] { return shows(0, "⬇️  Kur"); }, 20s));
}

TEST_F(ModInstallCard, AnUnsignedListUnderAKeyedBuildInstallsAndChecksNothing) {
    const auto key = platform::ed25519_generate_key_pair();
    // Set before open() makes the launcher, so the window has the key when the first library
    // arrives.
    backend->update_public_key = platform::base64_encode(key.public_key);
    json signed_mod = record("imzali-mod", "v1.0.0", v1, "İmzalı Mod");
    // The signature covers the manifest as read from the record together with the server's base
    // address. It is added last; changing the listed files after this point would make it invalid.
    signed_mod["files_signature"] = mods::sign_file_list(
        key.secret_key, mods::read_install_manifest(signed_mod, demo->base_url()).manifest);
    open(json::array({record("kestrava-sehir", "v1.0.0", v1), signed_mod}));

    // The install button is missing but the check button stays, and pressing it gives a warning
    // instead of a result.
    EXPECT_FALSE(shows(0, "⬇️  Kur"));
    press(0, ui::VERIFY_BUTTON_TEXT);
    const auto box = next_box(0);
    EXPECT_EQ(box.kind, "warning");
    EXPECT_EQ(box.title, "Bütünlük Uyarısı");
    EXPECT_EQ(box.message,
              "'" + TITLE + "' için gelen dosya listesi yayıncı tarafından imzalanmamış; dosyalar denetlenmedi.");
    // No file was opened: the check ends at the unsigned list and does not judge the disk by it.
    EXPECT_TRUE(platform->opened_beneath.empty());

    // The signed one installs.
    press(1, "⬇️  Kur");
    EXPECT_EQ(next_box(1).message, "'İmzalı Mod' hazır.");
    for (const std::string& path : file_requests()) EXPECT_EQ(path.rfind("/dosyalar/imzali-mod/", 0), 0u) << path;
}

TEST_F(ModInstallCard, AFailureShowsItsReasonAndLeavesThePreviousSetWhole) {
    open(json::array({record("kestrava-sehir", "v1.0.0", v1)}));
    press(0, "⬇️  Kur");
    ASSERT_EQ(next_box(0).kind, "info");

    reopen(json::array({record("kestrava-sehir", "v2.0.0", v2)}));
    // Index 2 is the new file. The changed .pak at index 0 can still be fetched, so the set is
    // incomplete and not wholly unavailable.
    demo->fail_with_status(route_of("kestrava-sehir", "v2.0.0", 2), 404, "yok");
    press(0, "🔄  Güncelle");
    const auto box = next_box(1);
    EXPECT_EQ(box.kind, "error");
    EXPECT_EQ(box.title, "Kurulum Hatası");
    EXPECT_EQ(box.message, "'" + TITLE + "' kurulamadı: Sunucu dosyayı vermedi (HTTP 404).");
    // The old .pak must still be there although its successor was on offer: nothing of v2 may
    // replace v1 until the whole set has arrived.
    expect_set(v1);
    EXPECT_FALSE(on_disk("Kestrava Şehir\\Yeni Hat!\\Hat_12.pak"));
    EXPECT_TRUE(shows(0, "🔄  Güncelle"));
    EXPECT_TRUE(shows(0, "Sürüm: v1.0.0 → v2.0.0"));
    EXPECT_NE(out->text().find("Mod install error: kestrava-sehir: "), std::string::npos);
}

// An update cut after the first old file went to the backup (the launcher
// was killed): the next start finishes it before any request, writes its
// line, and the card shows the mod current.
TEST_F(ModInstallCard, ACutPlacementIsFinishedAtStartAndTheCardShowsIt) {
    // The install record and the journal write paths with forward slashes, while the Files lists
    // use backslashes; at() below turns them back.
    const auto slashed = [](const std::string& path) {
        std::string p = path;
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    };
    const auto recorded = [&](const std::string& version, const Files& files) {
        mods::RecordedMod mod{"kestrava-sehir", version, {}};
        for (const auto& [path, bytes] : files) mod.files.push_back({slashed(path), bytes.size(), sha256_of(bytes)});
        // Orders the files by path, which for v1 and v2 is the order they already have.
        std::sort(mod.files.begin(), mod.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        return mod;
    };
    const std::string mods = mods_folder();
    const auto at = [&](const std::string& path) {
        std::string p = path;
        for (char& c : p)
            if (c == '/') c = '\\';
        return mods + "\\" + p;
    };
    for (const auto& [path, bytes] : v1) platform->add_file(at(path), bytes);
    const mods::RecordedMod previous = recorded("v1.0.0", v1);
    mods::InstallRecord installed;
    installed.put(previous);
    platform->add_file(RECORD, mods::format_install_record(installed));
    // Built while the v1 files are still in place, because the last argument asks the disk which
    // paths exist. The changed paths are indexes 0 and 2; the .utoc is the same in both versions.
    const mods::PlacementJournal journal = mods::build_placement_journal(
        "kestrava-sehir", &previous, recorded("v2.0.0", v2),
        {slashed(v2[0].first), slashed(v2[2].first)}, [&](const std::string& path) {
            return platform->file_kind(at(path)) == platform::FileKind::file;
        });
    // Staged files are named by the index of the journal entry and not by the index in v2, so each
    // entry is matched to its bytes by path. An entry without new contents gets no staged file.
    for (std::size_t i = 0; i < journal.entries.size(); ++i)
        for (const auto& [path, bytes] : v2)
            if (journal.entries[i].has_new && journal.entries[i].path == slashed(path))
                platform->add_file(at(mods::staged_path("kestrava-sehir", i)), bytes);
    platform->add_file(at(mods::journal_path("kestrava-sehir")), mods::format_placement_journal(journal));
    // Copying to backup 0 and then deleting the original leaves the disk as if the first old file
    // had just been moved away, with the new one not yet in its place.
    platform->add_file(at(mods::backup_path("kestrava-sehir", 0)), v1[0].second);
    platform->remove(at(v1[0].first));

    open(json::array({record("kestrava-sehir", "v2.0.0", v2)}));
    ASSERT_TRUE(pump_until([&] { return out->text().find("Mod placement recovered: ") != std::string::npos; }));
    settle();
    // The output must say finished, since the update is carried forward to v2 here and not rolled
    // back to v1.
    EXPECT_NE(out->text().find("Mod placement recovered: kestrava-sehir finished"), std::string::npos) << out->text();
    expect_set(v2);
    ASSERT_TRUE(pump_until([&] { return shows(0, "🗑️  Kaldır") && !shows(0, "🔄  Güncelle"); }));
    EXPECT_TRUE(shows(0, "Sürüm: v2.0.0"));
    EXPECT_TRUE(shows(0, "🟢  OYUNA GİR"));
}

// Another game folder chosen in the settings: the next install goes to its
// mods folder, and the former one is left as it was.
TEST_F(ModInstallCard, AnInstallAfterTheGameFolderChangedGoesToTheNewModsFolder) {
    const std::string other_game = "E:\\Başka Kütüphane!\\The Bus";
    // The game folder alone is added; the test creates no mods folder beneath it.
    platform->add_folder(other_game);
    open(json::array({record("kestrava-sehir", "v1.0.0", v1)}));
    window().window().show_view("settings");
    settle();
    // Walks the settings view with a stack of its own and returns the first button with this text,
    // or an empty path that the assertion below reports.
    const std::string browse = [&] {
        std::vector<std::string> stack{window().views_container().path()};
        while (!stack.empty()) {
            const std::string path = stack.back();
            stack.pop_back();
            if (class_of(path) == "Button" && cget(path, "-text") == "Gözat...") return path;
            for (const std::string& child : children(path)) stack.push_back(child);
        }
        return std::string();
    }();
    ASSERT_FALSE(browse.empty());
    dialogs.folder_answers = {other_game};
    call({browse, "invoke"});
    const std::string new_mods = other_game + "\\TheBus\\Content\\Paks\\~mods";
    ASSERT_EQ(window().mods_dir(), new_mods);

    // Counted here so that whatever the folder choice left in the list is not taken for the
    // install's box.
    const std::size_t before = dialogs.shown.size();
    reopen(json::array({record("kestrava-sehir", "v1.0.0", v1)}));
    press(0, "⬇️  Kur");
    EXPECT_EQ(next_box(before).message, "'" + TITLE + "' hazır.");
    for (const auto& [path, bytes] : v1) {
        EXPECT_EQ(platform->file(new_mods + "\\" + path), bytes) << path;
        // on_disk() still looks beneath the former game folder, where nothing may have been
        // written.
        EXPECT_FALSE(on_disk(path)) << path;
    }
}

// Every widget of the install work wholly visible on a card with a long title.
TEST_F(ModInstallCard, TheWorkingCardsWidgetsAreWhollyVisible) {
    open(json::array({record("kestrava-sehir", "v1.0.0", v1)}));
    demo->trickle(route_of("kestrava-sehir", "v1.0.0", 0), 8 * 1024, 30ms);
    press(0, "⬇️  Kur");
    ASSERT_TRUE(pump_until([&] { return shows_prefix(0, "0."); }, 10s));
    settle();
    const auto number = [&](const std::vector<ui::tk::Obj>& words) { return std::stoi(call(words)); };
    // Compares screen coordinates, so widgets at different depths can be held against each other.
    // Touching edges count as inside: x 10 and width 90 fit an outer width of 100 from 0.
    const auto inside = [&](const std::string& inner, const std::string& outer) {
        const int x = number({"winfo", "rootx", inner}), y = number({"winfo", "rooty", inner});
        const int ox = number({"winfo", "rootx", outer}), oy = number({"winfo", "rooty", outer});
        return x >= ox && y >= oy && x + number({"winfo", "width", inner}) <= ox + number({"winfo", "width", outer}) &&
               y + number({"winfo", "height", inner}) <= oy + number({"winfo", "height", outer});
    };
    std::vector<std::pair<std::string, std::string>> found;
    texts_beneath(card(0), found);
    for (const auto& [widget, text] : found) {
        if (widget.empty()) continue;
        SCOPED_TRACE(widget + " " + text);
        EXPECT_EQ(call({"winfo", "ismapped", widget}), "1");
        if (class_of(widget) == "Button") {
            // A button smaller than the size it asks for has been squeezed by the layout and would
            // cut its text. Labels are not held to this.
            EXPECT_GE(number({"winfo", "width", widget}), number({"winfo", "reqwidth", widget}));
            EXPECT_GE(number({"winfo", "height", widget}), number({"winfo", "reqheight", widget}));
        }
        EXPECT_TRUE(inside(widget, card(0)));
    }
    // The bar has no text, so texts_beneath() does not find it. It is looked for exactly three
    // levels below the card; a layout that nests it differently ends at the assertion.
    const std::string bar = [&] {
        for (const std::string& row : children(card(0)))
            for (const std::string& child : children(row))
                for (const std::string& inner : children(child))
                    if (class_of(inner) == "TProgressbar") return inner;
        return std::string();
    }();
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(call({"winfo", "ismapped", bar}), "1");
    EXPECT_GE(number({"winfo", "width", bar}), number({"winfo", "reqwidth", bar}));
    EXPECT_TRUE(inside(bar, card(0)));
    press(0, "✖  İptal");
    ASSERT_TRUE(pump_until([&] { return shows(0, "⬇️  Kur"); }, 20s));
}

// The demo as the run command shows it: the shipped library (lists signed
// with the demo key), drive and install record give one mod current, one
// with a corrupt file, one installed at an older version and one not
// installed; each card's action then brings its mod to the library's set.
class DemoModStates : public ModInstallCard {
protected:
    // Used by the base SetUp for the configuration, so it has to match the folder inside the demo
    // drive.
    std::string game_folder() const override { return "D:\\SteamLibrary\\steamapps\\common\\The Bus"; }

    void copy_demo_drive() {
        const std::filesystem::path drive = std::string(VELMORA_SOURCE_DIR) + "/demo/drives/D";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(drive)) {
            // Maps the source tree to drive D: a file at demo/drives/D/SteamLibrary/x becomes
            // D:\SteamLibrary\x. The loop below turns the remaining forward slashes.
            std::string path = "D:\\" + std::filesystem::relative(entry.path(), drive).string();
            for (char& c : path)
                if (c == '/') c = '\\';
            if (entry.is_directory())
                platform->add_folder(path);
            else
                platform->add_file(path, read_source("demo/drives/D/" +
                                                     std::filesystem::relative(entry.path(), drive).string()));
        }
        // Copied along with the drive, because a mod counts as installed through this record and
        // its files together.
        platform->add_file(RECORD, read_source("demo/installed_mods.json"));
    }
};

TEST_F(DemoModStates, EachCardShowsItsStateAndItsActionBringsTheLibrarysSet) {
    copy_demo_drive();
    backend->update_public_key = demo_public_key();
    // With an empty key unsigned lists would be accepted too, and the test could pass without a
    // signature having mattered.
    ASSERT_FALSE(backend->update_public_key.empty());
    // Read from the source tree and not from the server, so the final comparison rests on the
    // shipped list itself.
    const json library = json::parse(read_source("demo/data/library.json")).at("library");
    make_launcher();
    ASSERT_TRUE(wait_for_library_draw());
    settle();
    // The cards are named by index from here on, so this test depends on the order of the four
    // entries in the library.
    ASSERT_EQ(window().user_library().size(), 4u);

    // Current: the start and check buttons, and the remove button.
    EXPECT_TRUE(shows(0, "🟢  OYUNA GİR"));
    EXPECT_TRUE(shows(0, "🗑️  Kaldır"));
    EXPECT_FALSE(shows(0, "⬇️  Kur"));
    EXPECT_FALSE(shows(0, "🔄  Güncelle"));
    // A corrupt file: the check finds it and fetches it again on yes.
    dialogs.yes_no_answers = {true};
    // Gives three boxes in a row: the warning, the question answered yes above, and the
    // completion.
    press(1, ui::VERIFY_BUTTON_TEXT);
    EXPECT_EQ(next_box(0).kind, "warning");
    EXPECT_EQ(next_box(1).message, "Bozuk ya da eksik 1 dosya yeniden indirilsin mi?");
    EXPECT_EQ(next_box(2).message, "'Kestrava Gece Trafiği Paketi' hazır.");
    // An older version: the update.
    EXPECT_TRUE(shows(2, "Sürüm: v2.0.0 → v2.0.1"));
    press(2, "🔄  Güncelle");
    EXPECT_EQ(next_box(3).message, "'ZENTA Otobüs Kaplamaları' hazır.");
    // Not installed: the install.
    EXPECT_FALSE(shows(3, "🗑️  Kaldır"));
    press(3, "⬇️  Kur");
    EXPECT_EQ(next_box(4).message, "'Kestrava Sahil Hattı Paketi' hazır.");

    // Every file of the library now on disk as listed.
    for (const json& mod : library)
        for (const json& file : mod.at("files")) {
            const auto found = on_disk(file.at("path").get<std::string>());
            ASSERT_TRUE(found) << file.at("path");
            EXPECT_EQ(sha256_of(*found), file.at("sha256").get<std::string>()) << file.at("path");
        }
    // After the three actions all four cards must look like the first one did at the start.
    for (std::size_t card_index = 0; card_index < 4; ++card_index) {
        EXPECT_TRUE(shows(card_index, "🟢  OYUNA GİR")) << card_index;
        EXPECT_TRUE(shows(card_index, "🗑️  Kaldır")) << card_index;
    }
}

}  // namespace
}  // namespace velmora::testing
