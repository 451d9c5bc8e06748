// The views with the backend down: the replies kept from the last good
// fetch stand in under a banner with a retry button, nothing kept shows the
// unreachable card (never an empty account), a genuinely empty reply still
// shows the empty texts, and a loading line turns its indicator while the
// fetch runs.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/backend/kept_replies.hpp"
#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/views/offline_notice.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using launcher::KeptKind;
using Texts = std::vector<std::string>;

constexpr const char* kEmptyLibrary = "Kütüphanenizde Henüz Aktif Mod Bulunmuyor";
constexpr const char* kEmptyStore = "Şu anda aktif paket bulunamadı.";
constexpr const char* kStartButton = "🟢  OYUNA GİR (THE BUS)";

// A view, the loading line it shows, its kept file, and a text that only
// its live demo reply shows.
struct ViewCase {
    const char* tab;
    const char* loading;
    KeptKind kind;
    const char* live_text;
};
const ViewCase kViews[] = {
    {"library", "Kütüphaneniz taranıyor...", KeptKind::library, "Kestrava Harita Modu"},
    {"store", "Mağaza paketleri yükleniyor...", KeptKind::store, "Genişletilmiş Paket"},
    {"news", "Haberler ve yol haritası çekiliyor...", KeptKind::news, "🚀  Durak Güncellemesi"},
};

class OfflineViews : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        demo = std::make_unique<DemoBackend>();
        demo->server().set_document("version.json", R"({"version": "v1.1.0"})");  // no update offered
        up();
    }
    // The backend answers, or refuses every connection.
    void up() { *backend = demo->config(); }
    void down() {
        launcher::BackendConfig refused = demo->config();
        refused.api_base_url = refused.site_url = closed.url();
        refused.rest_url = closed.url() + "/rest/v1";
        *backend = refused;
    }
    std::string kept_path(KeptKind kind) {
        return launcher::kept_reply_path(platform->path_style(), kConfig, kind);
    }

    LauncherTestAccess start() {
        make_launcher();
        EXPECT_TRUE(pump_until([&] { return !loading_shown("Kütüphaneniz taranıyor..."); }));
        return window();
    }
    bool loading_shown(const char* text) {
        const auto parts = window().views_container().children();
        return !parts.empty() && class_of(parts.front()) == "Label" && cget(parts.front(), "-text") == text;
    }
    // Runs `press` (a sidebar entry or the retry button) and waits for the
    // view's result.
    void press_and_wait(const std::string& button, const ViewCase& view) {
        call({button, "invoke"});
        ASSERT_TRUE(loading_shown(view.loading));
        ASSERT_TRUE(pump_until([&] { return !loading_shown(view.loading); }));
        pump_pending();
    }
    void open(const ViewCase& view) { press_and_wait(window().nav_buttons().at(view.tab).path(), view); }

    // Every text of the content area, depth first, in full (a shortened
    // label's text from its tooltip).
    Texts texts() {
        Texts found;
        collect(window().views_container().path(), found);
        return found;
    }
    void collect(const std::string& path, Texts& found) {
        const std::string kind = class_of(path);
        if (kind == "Label" || kind == "Button") {
            const std::string tip = ui::tooltip_text(ui::tk::Widget(&tk(), path));
            found.push_back(tip.empty() ? cget(path, "-text") : tip);
        }
        for (const std::string& child : children(path)) collect(child, found);
    }
    bool shows(const std::string& text) {
        for (const std::string& shown : texts())
            if (shown == text) return true;
        return false;
    }
    // The button with this text in the content area; empty when none.
    std::string button(const std::string& text, const std::string& from = {}) {
        const std::string root = from.empty() ? window().views_container().path() : from;
        if (class_of(root) == "Button" && cget(root, "-text") == text) return root;
        for (const std::string& child : children(root))
            if (std::string found = button(text, child); !found.empty()) return found;
        return {};
    }
    // Mapped, at least its requested size, and inside the visible window.
    void expect_wholly_visible(const std::string& path) {
        pump_pending();
        EXPECT_EQ(call({"winfo", "viewable", path}), "1") << path;
        EXPECT_GE(std::stoi(call({"winfo", "width", path})), std::stoi(call({"winfo", "reqwidth", path}))) << path;
        const int right = std::stoi(call({"winfo", "rootx", path})) + std::stoi(call({"winfo", "width", path}));
        const std::string top = window().root().path();
        EXPECT_LE(right, std::stoi(call({"winfo", "rootx", top})) + std::stoi(call({"winfo", "width", top})));
    }

    std::unique_ptr<DemoBackend> demo;
    LoopbackPort closed{LoopbackPort::Mode::refuse};
};

TEST_F(OfflineViews, BackendStoppedAfterAGoodFetchShowsTheKeptReplyUntilItReturns) {
    for (const ViewCase& view : kViews) {
        SCOPED_TRACE(view.tab);
        up();
        start();
        open(view);
        EXPECT_TRUE(shows(view.live_text));
        EXPECT_EQ(button(ui::RETRY_LABEL), "");
        const auto kept = launcher::load_kept_reply(*platform, kept_path(view.kind), view.kind);
        ASSERT_TRUE(kept);
        EXPECT_LE(std::abs(kept->received_at - static_cast<std::int64_t>(std::time(nullptr))), 5);

        down();
        open(view);
        const Texts shown = texts();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), ui::kept_banner_text(kept->received_at));
        EXPECT_TRUE(shows(view.live_text));
        EXPECT_FALSE(shows(kEmptyLibrary));
        expect_wholly_visible(button(ui::RETRY_LABEL));

        // A retry while the backend is still down changes nothing; once it
        // is back, the live reply replaces the banner.
        press_and_wait(button(ui::RETRY_LABEL), view);
        EXPECT_EQ(texts(), shown);
        up();
        press_and_wait(button(ui::RETRY_LABEL), view);
        EXPECT_TRUE(shows(view.live_text));
        EXPECT_EQ(button(ui::RETRY_LABEL), "");
        EXPECT_NE(texts().front(), shown.front());
        launcher_.reset();
        TkTest::TearDown();
        start_afresh();
    }
}

TEST_F(OfflineViews, NothingKeptShowsTheUnreachableCardNeverAnEmptyAccount) {
    down();
    start();
    for (const ViewCase& view : kViews) {
        SCOPED_TRACE(view.tab);
        open(view);
        EXPECT_TRUE(shows(ui::UNREACHABLE_TEXT));
        EXPECT_FALSE(shows(kEmptyLibrary));
        EXPECT_FALSE(shows(kEmptyStore));
        EXPECT_FALSE(shows(view.live_text));
        expect_wholly_visible(button(ui::RETRY_LABEL));
        // The game still starts from the library without the backend.
        EXPECT_EQ(button(kStartButton) != "", view.kind == KeptKind::library);
    }
    // The retry fetches again, and the live reply is drawn.
    up();
    press_and_wait(button(ui::RETRY_LABEL), kViews[2]);
    EXPECT_TRUE(shows(kViews[2].live_text));
    EXPECT_TRUE(shows("🗺️  Yol Haritası"));
    EXPECT_FALSE(shows(ui::UNREACHABLE_TEXT));
}

// Every kind of failure stands the kept packages in: an error status, a
// body that is not JSON, a server that never answers, a refused connection.
TEST_F(OfflineViews, EveryKindOfFailureShowsTheKeptReply) {
    const std::int64_t received = 1797514500;
    const nlohmann::json packages = nlohmann::json::array({{{"title", "[exec rm -rf ~] Eski Paket"}, {"price", 99}}});
    const ViewCase& store = kViews[1];
    const struct {
        const char* name;
        void (*fail)(DemoBackend&);
    } failures[] = {
        {"error status", [](DemoBackend& d) { d.fail_with_status("/rest/v1/mod_packages", 503, "[]"); }},
        {"not JSON", [](DemoBackend& d) { d.fail_with_status("/rest/v1/mod_packages", 200, "<html>bakım</html>"); }},
        {"time-out", [](DemoBackend& d) { d.fail("/rest/v1/mod_packages", demo::Fault::Kind::stall); }},
    };
    start();
    launcher::keep_reply(*platform, kept_path(KeptKind::store), KeptKind::store, {packages, received}, *out);
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        failure.fail(*demo);
        open(store);
        EXPECT_EQ(texts().front(), ui::kept_banner_text(received));
        EXPECT_TRUE(shows("[exec rm -rf ~] Eski Paket"));
        demo->server().clear_faults();
    }
    down();
    open(store);
    EXPECT_EQ(texts().front(), ui::kept_banner_text(received));
}

TEST_F(OfflineViews, GenuinelyEmptyRepliesShowTheEmptyTextsAndAreKept) {
    demo->server().set_document("library.json", R"({"library": []})");
    demo->server().set_document("mod_packages.json", "[]");
    demo->server().set_document("changelogs.json", "[]");
    demo->server().set_document("roadmap_items.json", "[]");
    // Older replies with records, which the empty ones replace.
    const nlohmann::json records = nlohmann::json::array({{{"title", "Eski"}}});
    for (const ViewCase& view : kViews) {
        const nlohmann::json older =
            view.kind == KeptKind::news ? nlohmann::json{{"changelogs", records}, {"roadmap", records}} : records;
        launcher::keep_reply(*platform, kept_path(view.kind), view.kind, {older, 5}, *out);
    }
    LauncherTestAccess w = start();
    EXPECT_TRUE(shows(kEmptyLibrary));
    open(kViews[1]);
    EXPECT_EQ(texts(), Texts{kEmptyStore});
    open(kViews[2]);
    EXPECT_TRUE(w.views_container().children().empty());
    EXPECT_EQ(launcher::load_kept_reply(*platform, kept_path(KeptKind::store), KeptKind::store)->reply,
              nlohmann::json::array());
    EXPECT_EQ(launcher::load_kept_reply(*platform, kept_path(KeptKind::library), KeptKind::library)->reply,
              nlohmann::json::array());
    EXPECT_EQ(launcher::load_kept_reply(*platform, kept_path(KeptKind::news), KeptKind::news)->reply,
              (nlohmann::json{{"changelogs", nlohmann::json::array()}, {"roadmap", nlohmann::json::array()}}));
}

TEST_F(OfflineViews, TheLoadingIndicatorTurnsWhileTheFetchRunsAndStopsOnLeave) {
    LauncherTestAccess w = start();
    // Each byte well inside the time-out: only leaving ends the fetch.
    demo->trickle("/rest/v1/mod_packages", 1, 200ms);
    backend->timeouts.store = 5s;
    const std::size_t timers_before = tk()("after", "info").elements().size();
    call({w.nav_buttons().at("store").path(), "invoke"});
    const std::string line = w.views_container().children().at(0);
    ASSERT_EQ(children(line).size(), 1u);
    const std::string indicator = children(line).at(0);
    Texts faces;
    const auto start_time = std::chrono::steady_clock::now();
    pump_until([&] {
        const std::string face = cget(indicator, "-text");
        if (faces.empty() || faces.back() != face) faces.push_back(face);
        return std::chrono::steady_clock::now() - start_time > 600ms;
    });
    EXPECT_GE(faces.size(), 3u);
    EXPECT_NE(faces.at(0), faces.at(1));
    expect_wholly_visible(indicator);
    expect_wholly_visible(line);

    call({w.nav_buttons().at("settings").path(), "invoke"});
    pump_pending();
    EXPECT_FALSE(ui::tk::Widget(&tk(), indicator).exists());
    EXPECT_LE(tk()("after", "info").elements().size(), timers_before);
}

// The time a kept reply arrived is shown in local time, day first.
TEST(KeptTime, LocalDayMonthYearHoursMinutes) {
    const char* const old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "<+03>-3", 1);
    ::tzset();
    EXPECT_EQ(ui::kept_time_text(1797514500), "17.12.2026 16:35");
    EXPECT_EQ(ui::kept_time_text(0), "01.01.1970 03:00");
    EXPECT_EQ(ui::kept_banner_text(1797514500),
              "⚠️  Sunucuya ulaşılamadı — 17.12.2026 16:35 tarihli bilgiler gösteriliyor.");
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace velmora::testing
