// The main window from the keyboard only: Tab and Shift-Tab reach every
// button of the library view in reading order, each with its focus ring in
// the accent colour, and Enter presses each of them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::testing {
namespace {

class KeyboardUse : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        demo = std::make_unique<DemoBackend>();
        *backend = demo->config();
    }
    void press(const char* key, bool shift = false) {
        std::string target = call({"focus"});
        if (target.empty()) target = ".";
        call({"event", "generate", target, std::string("<KeyPress-") + key + ">", "-state", shift ? 1 : 0});
        if (call({"winfo", "exists", target}) == "1")
            call({"event", "generate", target, std::string("<KeyRelease-") + key + ">", "-state", shift ? 1 : 0});
        pump_pending();
    }
    int number(const std::string& what, const std::string& w) { return std::stoi(call({"winfo", what, w})); }
    // Every mapped button under `path`, in the widget tree's order.
    void buttons_under(const std::string& path, std::vector<std::string>& found) {
        for (const std::string& child : children(path)) {
            if (call({"winfo", "ismapped", child}) != "1") continue;
            if (class_of(child) == "Button") found.push_back(child);
            buttons_under(child, found);
        }
    }
    std::string rgb(const std::string& colour) { return call({"winfo", "rgb", ".", colour}); }
    std::unique_ptr<DemoBackend> demo;
};

TEST_F(KeyboardUse, TabReachesEveryButtonOfTheLibraryInReadingOrderAndEnterPressesIt) {
    make_launcher();
    ASSERT_TRUE(wait_for_library_draw());
    ASSERT_TRUE(pump_until([&] { return call({"winfo", "ismapped", "."}) == "1"; }));
    call({"focus", "-force", "."});
    pump_pending();

    std::vector<std::string> all;
    buttons_under(".", all);
    ASSERT_GE(all.size(), 8u);  // the sidebar's entries, the start button, two per card
    std::vector<std::string> forward;
    for (std::size_t i = 0; i < all.size() + 1; ++i) {
        press("Tab");
        const std::string now = call({"focus"});
        if (!forward.empty() && now == forward.front()) break;
        forward.push_back(now);
    }
    for (const std::string& button : all)
        EXPECT_NE(std::find(forward.begin(), forward.end(), button), forward.end()) << button << " never reached";

    // Reading order: the sidebar top to bottom, then the content top to
    // bottom and, on one line, left to right.
    const std::string content = window().views_container().path();
    std::vector<std::string> in_content;
    for (const std::string& w : forward)
        if (class_of(w) == "Button" && w.rfind(content + ".", 0) == 0) in_content.push_back(w);
    std::vector<std::string> read = in_content;
    std::stable_sort(read.begin(), read.end(), [&](const std::string& a, const std::string& b) {
        const int ya = number("rooty", a) + number("height", a) / 2, yb = number("rooty", b) + number("height", b) / 2;
        if (std::abs(ya - yb) > 4) return ya < yb;
        return number("rootx", a) < number("rootx", b);
    });
    EXPECT_EQ(in_content, read);

    // Shift-Tab goes back the same way (from the first, where Tab came round).
    std::vector<std::string> backward;
    for (std::size_t i = 0; i + 1 < forward.size(); ++i) {
        press("Tab", true);
        backward.push_back(call({"focus"}));
    }
    std::vector<std::string> expected_back(forward.rbegin(), forward.rend() - 1);
    EXPECT_EQ(backward, expected_back);

    // Each button of the library view shows its ring in the accent when
    // focused, and Enter presses it (the start and the file check each
    // answer with a message).
    for (const std::string& button : in_content) {
        SCOPED_TRACE(button + " " + cget(button, "-text"));
        call({"focus", button});
        pump_pending();
        EXPECT_NE(cget(button, "-highlightthickness"), "0");
        const std::string ring = rgb(cget(button, "-highlightcolor"));
        EXPECT_TRUE(ring == rgb(ui::ACCENT_BLUE) || ring == rgb(ui::ACCENT_AMBER_DARK));
        EXPECT_NE(ring, rgb(cget(button, "-background")));
        const std::size_t before = dialogs.shown.size();
        press("Return");
        EXPECT_TRUE(pump_until([&] { return dialogs.shown.size() > before; })) << "Enter did not press it";
    }
}

}  // namespace
}  // namespace velmora::testing
