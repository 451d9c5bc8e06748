/*
 * Exercises the Tk binding against a live Tcl interpreter: text reaches widgets unevaluated, Tcl
 * errors become C++ exceptions, callbacks are freed with their widgets, and functions posted from
 * other threads run on the interface thread. Most tests use the fixture's tk(); those that destroy
 * a root window or check late script loading build their own Interp. Posted functions and timers
 * wait for the event loop, so a test queues its work first and then pumps. An error inside a
 * handler, timer or hand-off reaches the test only as text on standard error, which StderrCapture
 * collects.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/tk_fixture.hpp"
#include "ui/tk/handoff.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::testing {
namespace {

using ui::tk::HandOff;
using ui::tk::Interp;
using ui::tk::Obj;
using ui::tk::TclError;
using ui::tk::Widget;

using TkLayer = TkTest;

// Captures what the code under test writes to standard error, at the file
// descriptor: into a temporary file, read back by text().
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        // Output still buffered belongs to the previous target, so it has to leave before
        // descriptor 2 is redirected.
        std::fflush(stderr);
        // dup2 below closes what descriptor 2 referred to; this duplicate keeps it open so the
        // destructor can put it back.
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    // Undoes the constructor in order: pending output is flushed into the temporary file,
    // descriptor 2 gets its old target back, and only then is the file closed, which also deletes
    // it.
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::fclose(file_);
    }
    // A copy would restore and close the same descriptor and close the same FILE a second time.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() const {
        std::fflush(stderr);
        std::string text;
        char buffer[4096];
        std::size_t n;
        // Descriptor 2 shares its file offset with file_, so rewinding moves the write position
        // too. Reading through to the end puts it back, which lets later output append and lets
        // text() be called repeatedly, even as a pump condition.
        std::rewind(file_);
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
        return text;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
};

TEST_F(TkLayer, ServerTextIsShownLiterallyAndNeverRun) {
    const auto marker = std::filesystem::temp_directory_path() / ("velmora-tk-" + std::to_string(::getpid()));
    // A marker left by an earlier process with the same id would look as if the command had been
    // run.
    std::filesystem::remove(marker);
    const std::string hostile = "[exec touch " + marker.string() + "] $env(HOME) {unbalanced \\";
    Widget label = Widget::create(tk(), "label", Widget::root(tk()), {"-text", hostile});
    Widget button = Widget::create(tk(), "button", Widget::root(tk()), {"-text", hostile});
    pump_pending();
    EXPECT_EQ(label.cget("-text"), hostile);
    EXPECT_EQ(button.cget("-text"), hostile);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(TkLayer, TextBeyondTheBasicPlaneRoundTripsAndSurvivesStringOperations) {
    // The last string needs its explicit length: 3 letters, the NUL and 6 letters make 10 bytes,
    // where a plain C string would end after "nul".
    const std::vector<std::string> texts = {"📚  Kütüphanem", "⚙️  Ayarlar", "🟢  OYUNA GİR", "ĞğİıŞşçö ₺ •",
                                            std::string("nul\0inside", 10)};
    for (const std::string& text : texts) {
        Widget label = Widget::create(tk(), "label", Widget::root(tk()), {"-text", text});
        EXPECT_EQ(label.cget("-text"), text);
        // Rebuilding the string inside Tcl must neither crash nor change it.
        EXPECT_EQ(tk()("string", "range", text, 0, "end").str(), text);
        // Upper-casing may change the text, so only the absence of an error is checked.
        EXPECT_NO_THROW(tk()("string", "toupper", text));
    }
}

// "Segoe UI" is not on Linux: the launcher's own font configuration gives
// Liberation Sans, about as wide, in its place for plain and bold text (not
// the much wider DejaVu Sans), with Turkish letters from it too.
TEST_F(TkLayer, SegoeUiIsLiberationSansOnLinux) {
    for (bool bold : {false, true}) {
        const ui::tk::Obj font = ui::tk::font(9, bold);
        EXPECT_EQ(call({"font", "actual", font, "-family"}), "Liberation Sans");
        const auto width = [&](const char* family) {
            return std::stoi(call({"font", "measure", ui::tk::Obj::list({family, 9, bold ? "bold" : "normal"}),
                                   "🚀  Otomatik Güncelle ve Yeniden Başlat"}));
        };
        // Multiplying both sides keeps the comparison in integers: against a DejaVu width of 300,
        // 269 passes (2690 < 2700) and 270 does not.
        EXPECT_LT(width("Segoe UI") * 10, width("DejaVu Sans") * 9);  // at least a tenth narrower
    }
}

TEST_F(TkLayer, TclErrorsBecomeExceptionsWithTclsMessage) {
    try {
        tk()("label", ".no.such.parent");
        FAIL() << "expected a TclError";
    } catch (const TclError& e) {
        EXPECT_NE(std::string(e.what()).find("bad window path name"), std::string::npos) << e.what();
        EXPECT_FALSE(e.trace().empty());
    }
}

TEST_F(TkLayer, CommandsOfADestroyedWidgetAreFreed) {
    // The count is static, not tied to one interpreter, so the test compares with its starting
    // value instead of zero.
    const std::size_t before = Interp::live_commands();
    for (int i = 0; i < 1000; ++i) {
        Widget frame = Widget::create(tk(), "frame", Widget::root(tk()));
        Widget button = Widget::create(tk(), "button", frame);
        button.on_command([payload = std::vector<char>(1024)](const ui::tk::CommandArgs&) { (void)payload; });
        frame.destroy();  // destroys the button with it
    }
    EXPECT_EQ(Interp::live_commands(), before);
}

TEST_F(TkLayer, ButtonCommandRunsTheCallableAndAnExceptionEndsOnlyThatHandler) {
    int presses = 0;
    Widget ok = Widget::create(tk(), "button", Widget::root(tk()));
    ok.on_command([&](const ui::tk::CommandArgs&) { ++presses; });
    Widget bad = Widget::create(tk(), "button", Widget::root(tk()));
    bad.on_command([](const ui::tk::CommandArgs&) { throw std::runtime_error("handler failed"); });

    StderrCapture err;
    tk()(ok.path(), "invoke");
    EXPECT_NO_THROW(tk()(bad.path(), "invoke"));
    tk()(ok.path(), "invoke");
    EXPECT_EQ(presses, 2);
    EXPECT_NE(err.text().find("handler failed"), std::string::npos);
}

TEST_F(TkLayer, BackgroundErrorIsWrittenAndTheLoopGoesOn) {
    StderrCapture err;
    bool later_ran = false;
    HandOff handoff(tk());
    // Building the script as a list keeps the message a single argument to error. It fails inside
    // the event loop, where no C++ caller could catch it.
    tk()("after", 0, Obj::list({"error", "boom from a timer"}));
    handoff.post([&] { later_ran = true; });
    // Tcl reports background errors from an idle callback, possibly after the posted function has
    // run, so the wait covers both.
    ASSERT_TRUE(pump_until([&] { return later_ran && err.text().find("boom") != std::string::npos; }));
    EXPECT_NE(err.text().find("boom from a timer"), std::string::npos);
}

TEST_F(TkLayer, HandOffsFromManyThreadsRunInOrderOnTheInterfaceThread) {
    HandOff handoff(tk());
    const auto ui_thread = std::this_thread::get_id();
    constexpr int kThreads = 4, kEach = 250;
    // No lock is needed: only the posted functions write here, one after another on the interface
    // thread. Order is checked per posting thread, not between threads.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> off_thread{0};
    int total = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // t and i are captured by value because the loop has usually moved on when the
                // function runs.
                handoff.post([&, t, i] {
                    if (std::this_thread::get_id() != ui_thread) ++off_thread;
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    ++total;
                });
                // Spread over a few milliseconds, so that the queue is
                // drained while the threads are still posting.
                if (i % 25 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    const bool all_ran = pump_until([&] { return total == kThreads * kEach; });
    // Joining comes before the assertion, which returns on failure; destroying a joinable
    // std::thread would terminate the program.
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(all_ran);
    EXPECT_EQ(off_thread.load(), 0);
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST_F(TkLayer, AnExceptionInAHandOffDoesNotStopTheFollowingOnes) {
    HandOff handoff(tk());
    StderrCapture err;
    bool second = false;
    handoff.post([] { throw std::runtime_error("first hand-off failed"); });
    handoff.post([&] { second = true; });
    ASSERT_TRUE(pump_until([&] { return second; }));
    EXPECT_NE(err.text().find("first hand-off failed"), std::string::npos);
}

TEST_F(TkLayer, HandOffsAfterTheRootIsDestroyedAreDropped) {
    // A second interpreter has a root window of its own that we may destroy.
    auto other = std::make_unique<Interp>();
    HandOff handoff(*other);
    int ran = 0;
    handoff.post([&] { ++ran; });  // queued while the root lives, dropped once it is gone
    (*other)("destroy", ".");
    EXPECT_FALSE(handoff.alive());
    // Posting to a dead root must not throw either, since an exception leaving the thread would
    // end the program.
    std::thread([&] { handoff.post([&] { ++ran; }); }).join();
    pump_pending();
    EXPECT_EQ(ran, 0);
    // The interpreter goes first here, so handoff outlives it until the end of the test.
    other.reset();
    pump_pending();
    EXPECT_EQ(ran, 0);
}

TEST(TkScriptLibrary, UnusedPartsAreReadOnlyWhenADialogNeedsThem) {
    Interp fresh;
    // info procs only lists procedures already defined and does not autoload, so asking does not
    // change the answer.
    auto defined = [&](const char* proc) { return !fresh("info", "procs", proc).str().empty(); };
    // What the launcher's windows use is there; `source` is Tcl's own again.
    EXPECT_FALSE(fresh("bind", "Button").str().empty());
    EXPECT_FALSE(fresh("bind", "Text").str().empty());
    EXPECT_FALSE(fresh("bind", "Entry").str().empty());
    EXPECT_EQ(fresh("info", "commands", "::velmora_source_while_loading_tk").str(), "");
    const auto script = std::filesystem::temp_directory_path() / "velmora-source-test.tcl";
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // source reads it. source returns the value of its last command, here 42.
    std::ofstream(script) << "set ::velmora_sourced 42\n";
    EXPECT_EQ(fresh("source", script.string()).str(), "42");
    std::filesystem::remove(script);

    // The themed widgets, the unused bindings and the dialog icons wait.
    EXPECT_FALSE(defined("::ttk::setTheme"));
    EXPECT_EQ(fresh("bind", "Listbox").str(), "");
    EXPECT_EQ(fresh("info", "procs", "::tk::MenuInvoke").str(), "");
    EXPECT_EQ(fresh("image", "names").str(), "");

    fresh.load_deferred_scripts();
    EXPECT_TRUE(defined("::ttk::setTheme"));
    EXPECT_FALSE(fresh("bind", "Listbox").str().empty());
    EXPECT_THAT(fresh("image", "names").str(), ::testing::HasSubstr("::tk::icons::information"));
    EXPECT_NO_THROW(fresh.load_deferred_scripts());  // once only
    // A message box's own widgets can now be built.
    EXPECT_NO_THROW(fresh("ttk::button", ".b", "-text", "Tamam"));
}

}  // namespace
}  // namespace velmora::testing
