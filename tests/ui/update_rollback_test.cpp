// The main window after a self-update: the notice of an update that was
// rolled back, the offer that leaves a failed version out, and the report
// of a launcher the replacement script is waiting for.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "launcher/update/update_rollback.hpp"
#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "support/memory_platform.hpp"
#include "ui/app/main_window.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// notices() compares title and text exactly, and the text names v1.2.0, so a test that counts
// notices has to put v1.2.0 in its marker.
const std::string NOTICE_TITLE = "Güncelleme Geri Alındı";
const std::string NOTICE_TEXT = "v1.2.0 sürümü başlatılamadı; önceki sürüm geri yüklendi.";

// The platform, the recorded dialogs and the output belong to the fixture and not to the window,
// so resetting launcher_ and calling start() again plays a restart in which earlier state carries
// over.
class AfterAnUpdate : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        // A skip in the base only leaves the base's SetUp, so this one has to stop by itself.
        if (IsSkipped()) return;
        platform->add_folder(platform->temp);
    }
    // Starts the window against a backend offering `record`; the dialog
    // opener records what is offered.
    void start(DemoBackend& demo, const char* record) {
        demo.server().set_document("version.json", record);
        *backend = demo.config();
        // Forgets the previous start's offer; otherwise a wait for has_value() after a restart
        // would succeed at once.
        offered.reset();
        // Replaced before the test pumps the event loop, so the offer lands in `offered` and no
        // dialog opens.
        make_launcher().open_update_dialog() = [this](std::shared_ptr<launcher::AutoUpdater>,
                                                      const launcher::UpdateInfo& info) { offered = info; };
    }
    bool version_asked(DemoBackend& demo) {
        for (const auto& r : demo.server().requests())
            if (r.path == "/api/launcher/version") return true;
        return false;
    }
    std::size_t notices() const {
        std::size_t count = 0;
        // Kind, title, text and parent must all match; a warning with other wording is not
        // counted.
        for (const auto& shown : dialogs.shown)
            if (shown.kind == "warning" && shown.title == NOTICE_TITLE && shown.message == NOTICE_TEXT &&
                shown.parent == ".")
                ++count;
        return count;
    }
    // Initialised with the fixture, before SetUp runs, so platform->temp must already be set by
    // then.
    const std::string marker = platform->temp + "\\Velmora_Launcher_updater_1765800000.failed";
    std::optional<launcher::UpdateInfo> offered;
};

TEST_F(AfterAnUpdate, ARolledBackOptionalVersionIsToldOnceAndNotOfferedAgain) {
    // The blank and line ending must be trimmed: the expected output has "v1.2.0 failed" with a
    // single space.
    platform->add_file(marker, "v1.2.0 \r\n");
    {
        DemoBackend demo;
        start(demo, R"({"version": "v1.2.0", "is_mandatory": false})");
        EXPECT_TRUE(dialogs.shown.empty()) << "shown before the event loop ran";
        ASSERT_TRUE(pump_until([&] { return notices() == 1; }));
        EXPECT_EQ(call({"wm", "state", "."}), "normal");  // over the window, which is up
        ASSERT_TRUE(pump_until([&] { return version_asked(demo); }));
        // That nothing was offered means something only once the decision is made, and this line
        // is the sign of it.
        ASSERT_TRUE(pump_until([&] { return !out->lines_starting("Update not offered").empty(); }));
        EXPECT_EQ(out->lines_starting("Update not offered"), "Update not offered: v1.2.0 failed to start before\n");
        EXPECT_FALSE(offered);
        // The marker is used up by the first start, so the next start's refusal has to rest on
        // something remembered elsewhere.
        EXPECT_FALSE(platform->file(marker));
    }
    // The next start: no notice, still no offer; a newer version is offered.
    launcher_.reset();
    dialogs.shown.clear();
    {
        DemoBackend demo;
        start(demo, R"({"version": "v1.2.0", "is_mandatory": false})");
        const std::string line = "Update not offered: v1.2.0 failed to start before\n";
        // The output is not cleared between starts: one line is from the first start, the second
        // from this one.
        ASSERT_TRUE(pump_until([&] { return out->lines_starting("Update not offered") == line + line; }));
        EXPECT_FALSE(offered);
    }
    launcher_.reset();
    {
        DemoBackend demo;
        start(demo, R"({"version": "v1.2.1", "is_mandatory": false})");
        ASSERT_TRUE(pump_until([&] { return offered.has_value(); }));
        EXPECT_EQ(offered->version, "v1.2.1");
    }
    // Covers both later starts, as the dialogs were last cleared before them.
    EXPECT_EQ(notices(), 0u);
}

TEST_F(AfterAnUpdate, AMandatoryVersionThatFailedIsOfferedAfterTheNoticeShownOnce) {
    platform->add_file(marker, "v1.2.0\r\n");
    DemoBackend demo;
    start(demo, R"({"version": "v1.2.0", "is_mandatory": true})");
    ASSERT_TRUE(pump_until([&] { return offered.has_value(); }));
    EXPECT_TRUE(offered->is_mandatory);
    EXPECT_EQ(notices(), 1u);  // the start's notice; the offer does not repeat it
    launcher_.reset();

    // Started again, the player is told before the offer.
    dialogs.shown.clear();
    DemoBackend again;
    start(again, R"({"version": "v1.2.0", "is_mandatory": true})");
    ASSERT_TRUE(pump_until([&] { return offered.has_value(); }));
    // No marker was added again, so this notice comes from the remembered failure. The wait ends
    // at the offer, so the notice was already there.
    EXPECT_EQ(notices(), 1u);
}

TEST_F(AfterAnUpdate, TheLauncherReportsItsHealthAFewSecondsIntoTheEventLoop) {
    const std::string health = platform->temp + "\\Velmora_Launcher_updater_1765800000.ok";
    platform->add_file(platform->executable, "MZ new");
    platform->add_file(platform->executable + ".old", "MZ old");
    // The variable holds only the file name; the report is expected under that name in the
    // temporary folder.
    platform->set_env("VELMORA_UPDATE_MARKER", "Velmora_Launcher_updater_1765800000.ok");
    make_launcher();
    const auto started = std::chrono::steady_clock::now();
    // Running out of time is the expected result here, so the return value is ignored.
    pump_until([&] { return platform->file(health).has_value(); }, 1500ms);
    EXPECT_FALSE(platform->file(health)) << "reported before the loop had run a few seconds";
    ASSERT_TRUE(pump_until([&] { return platform->file(health).has_value(); }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms);
    // Checked without pumping further: the backup must be gone by the time the report is seen.
    EXPECT_FALSE(platform->file(platform->executable + ".old"));
    EXPECT_EQ(platform->file(platform->executable), "MZ new");
}

TEST_F(AfterAnUpdate, AWindowClosedBeforeTheReportReportsNothing) {
    platform->add_file(platform->executable + ".old", "MZ old");
    platform->set_env("VELMORA_UPDATE_MARKER", "Velmora_Launcher_updater_1765800000.ok");
    make_launcher();
    pump_pending();
    launcher_.reset();
    // The condition never holds, so the loop runs the full 3.5 seconds, past the 2.9 at which a
    // report may come.
    pump_until([] { return false; }, 3500ms);
    EXPECT_EQ(platform->file(platform->executable + ".old"), "MZ old");
}

}  // namespace
}  // namespace velmora::testing
