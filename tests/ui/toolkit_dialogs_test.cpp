// The toolkit's own dialogs as the launcher opens them on Linux: real
// tk_messageBox and tk_chooseDirectory windows, read and answered from a
// timer while they wait for the user.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/display_scaling.hpp"
#include "support/memory_platform.hpp"
#include "support/tk_fixture.hpp"
#include "ui/tk/dialogs.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::testing {
namespace {

using ui::tk::Obj;

class ToolkitDialogs : public TkTest {
protected:
    // The toplevel windows that are not the root's own children from before.
    std::vector<std::string> dialog_windows() {
        std::vector<std::string> found;
        for (const Obj& child : tk()("winfo", "children", ".").elements()) {
            const std::string path = child.str();
            if (call({"winfo", "class", path}) != "Toplevel" && call({"winfo", "toplevel", path}) == path)
                found.push_back(path);
        }
        return found;
    }
    // The text of every widget of `kind` (or its themed kind, "T" + kind)
    // under `path`, depth first.
    void texts_of(const std::string& path, const std::string& kind, std::vector<std::string>& texts) {
        for (const Obj& child : tk()("winfo", "children", path).elements()) {
            const std::string c = child.str();
            const std::string c_kind = call({"winfo", "class", c});
            if (c_kind == kind || c_kind == "T" + kind) texts.push_back(call({c, "cget", "-text"}));
            texts_of(c, kind, texts);
        }
    }
    // Runs `look` on the dialog once it is up, from inside its wait; `look`
    // answers it. Fails the test when no dialog comes.
    void when_shown(std::function<void(const std::string& dialog)> look) {
        Obj command = tk().command([this, look](const ui::tk::CommandArgs&) {
            const bool up = pump_until(
                [&] {
                    const auto windows = dialog_windows();
                    return !windows.empty() && call({"winfo", "ismapped", windows.front()}) == "1";
                },
                std::chrono::seconds(5));
            const auto windows = dialog_windows();
            if (!up || windows.empty()) {
                ADD_FAILURE() << "no dialog window";
                return;
            }
            look(windows.front());
        });
        tk()("after", 50, Obj::list({command}));
    }
    // A key pressed on the focused widget of `window`, as the keyboard does it.
    void press_key(const std::string& window, const char* key) {
        // The widget the dialog gave the focus to (its default button).
        const std::string target = call({"focus", "-lastfor", window});
        call({"focus", "-force", target});
        tk()("update");
        call({"event", "generate", target, std::string("<KeyPress-") + key + ">"});
        call({"event", "generate", target, std::string("<KeyRelease-") + key + ">"});
    }

    MemoryPlatform platform;
};

// A Turkish program shows Turkish buttons: the toolkit's own message boxes
// read "Tamam", "Evet", "Hayır" (they read "OK", "Yes", "No" before), and
// Escape closes them with their cancelling answer.
TEST_F(ToolkitDialogs, MessageBoxesSpeakTurkishAndCloseOnEscape) {
    ui::tk::TkDialogs dialogs(tk(), platform);
    std::vector<std::string> buttons;
    when_shown([&](const std::string& box) {
        texts_of(box, "Button", buttons);
        press_key(box, "Escape");
    });
    dialogs.show_info("Bilgi", "Her şey yolunda.", ".");
    EXPECT_EQ(buttons, std::vector<std::string>{"Tamam"});

    buttons.clear();
    when_shown([&](const std::string& box) {
        texts_of(box, "Button", buttons);
        press_key(box, "Escape");
    });
    EXPECT_FALSE(dialogs.ask_yes_no("Soru", "Devam edilsin mi?", "."));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Evet", "Hayır"}));

    // Return answers with the focused button, the first one.
    when_shown([&](const std::string& box) { press_key(box, "Return"); });
    EXPECT_TRUE(dialogs.ask_yes_no("Soru", "Devam edilsin mi?", "."));
}

TEST_F(ToolkitDialogs, TheFolderChooserSpeaksTurkish) {
    ui::tk::TkDialogs dialogs(tk(), platform);
    std::vector<std::string> labels, buttons;
    when_shown([&](const std::string& chooser) {
        texts_of(chooser, "Label", labels);
        texts_of(chooser, "Button", buttons);
        press_key(chooser, "Escape");
    });
    EXPECT_EQ(dialogs.choose_folder("The Bus Oyun Klasörünü Seçin", "/", "."), std::nullopt);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Klasör:"), labels.end()) << ::testing::PrintToString(labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Seçim:"), labels.end()) << ::testing::PrintToString(labels);
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "Tamam"), buttons.end()) << ::testing::PrintToString(buttons);
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "İptal"), buttons.end()) << ::testing::PrintToString(buttons);
    for (const auto& text : labels) EXPECT_EQ(text.find("Directory"), std::string::npos) << text;
}

// The launcher's message boxes at 96 and 144 dpi, with its longest texts:
// every widget wholly visible, and the box grows with the scaling.
TEST_F(ToolkitDialogs, MessageBoxesAreWhollyVisibleAtEveryScaling) {
    ui::tk::TkDialogs dialogs(tk(), platform);
    const std::string error =
        "Başlatıcı çalışırken beklenmeyen bir hata oluştu:\n\nTraceback:\nC:\\Program Files\\Velmora\\lib\\"
        "tk8.6\\msgbox.tcl satır 412\nRuntimeError: Kestrava Şehir Merkezi Genişletilmiş Gece Trafiği dosyası "
        "okunamadı (erişim reddedildi)";
    std::map<int, int> widths;
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const ScopedScaling scaling(tk(), dpi);
        for (const std::string kind : {"error", "yes_no"}) {
            SCOPED_TRACE(kind);
            std::vector<std::string> faults;
            when_shown([&](const std::string& box) {
                faults = not_wholly_visible(tk(), box);
                widths[dpi] = std::max(widths[dpi], std::stoi(call({"winfo", "width", box})));
                press_key(box, "Escape");
            });
            if (kind == "error")
                dialogs.show_error("Velmora Başlatıcı Hatası", error, ".");
            else
                dialogs.ask_yes_no("Zorunlu Güncelleme",
                                   "Bu güncelleme launcher'ın çalışması için zorunludur. Çıkmak istiyor musunuz?", ".");
            EXPECT_EQ(faults, std::vector<std::string>{});
        }
    }
    EXPECT_GT(widths[144], widths[96] * 5 / 4);
}

}  // namespace
}  // namespace velmora::testing
