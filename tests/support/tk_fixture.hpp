// A real Tk interpreter for tests, under the test's X display (Xvfb in CI).
// One interpreter serves the whole test program; each test starts from an
// empty root window.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/tk/dialogs.hpp"
#include "ui/tk/interp.hpp"

namespace velmora::testing {

ui::tk::Interp& shared_interp();

// Runs pending events until `done` holds or the time runs out; returns done().
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Runs whatever events are pending now.
void pump_pending();

class TkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ui::tk::Interp& tk() { return shared_interp(); }
    std::string call(const std::vector<ui::tk::Obj>& words) { return tk().call(words).str(); }
};

// Dialogs answered by the test: each call is recorded, and questions get the
// answers queued in advance.
class ScriptedDialogs final : public ui::tk::Dialogs {
public:
    struct Shown {
        std::string kind;  // "info", "warning", "error", "yes_no", "folder", "url"
        std::string title;
        std::string message;
        std::string parent;
    };
    std::vector<Shown> shown;
    std::vector<bool> yes_no_answers;                        // consumed front to back; default no
    std::vector<std::optional<std::string>> folder_answers;  // default: cancelled
    bool open_url_result = true;

    void show_info(const std::string& title, const std::string& message, const std::string& parent) override;
    void show_warning(const std::string& title, const std::string& message, const std::string& parent) override;
    void show_error(const std::string& title, const std::string& message, const std::string& parent) override;
    bool ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) override;
    std::optional<std::string> choose_folder(const std::string& title, const std::string& initial_folder,
                                             const std::string& parent) override;
    bool open_url(const std::string& address) override;
};

}  // namespace velmora::testing
