// The one way work leaves the interface thread and comes back (Background,
// Liveness), and the one-shot timers, in a real interpreter.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/locked_sink.hpp"
#include "support/tk_fixture.hpp"
#include "ui/tk/background.hpp"
#include "ui/tk/timer.hpp"
#include "ui/tk/handoff.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using ui::Background;
using ui::CancelFlag;
using ui::Liveness;
using ui::Round;

class BackgroundWork : public TkTest {
protected:
    void SetUp() override {
        TkTest::SetUp();
        if (IsSkipped()) return;
        background = Background(ui::tk::HandOff(tk()), out, "GİZLİ-ANAHTAR");
    }
    // Lets queued hand-offs run for a while.
    void settle(std::chrono::milliseconds time = 150ms) {
        const auto until = std::chrono::steady_clock::now() + time;
        pump_until([&] { return std::chrono::steady_clock::now() > until; });
    }

    LockedSink out;
    Background background;
};

// A result comes back on the interface thread while its round is current;
// renewing or destroying the token drops it and raises the work's flag.
TEST_F(BackgroundWork, ResultsReachOnlyTheCurrentRound) {
    enum class Then { nothing, renew, destroy };
    for (Then then : {Then::nothing, Then::renew, Then::destroy}) {
        SCOPED_TRACE(static_cast<int>(then));
        auto token = std::make_unique<Liveness>();
        std::atomic<bool> release{false};
        CancelFlag seen;
        std::optional<int> delivered;
        std::thread::id delivered_on;
        background.run(
            token->current(), "Deneme hatası: ",
            [&release](const CancelFlag& cancel) {
                while (!release.load()) std::this_thread::sleep_for(1ms);
                return cancel->load() ? -1 : 42;
            },
            [&](int value) {
                delivered = value;
                delivered_on = std::this_thread::get_id();
            });
        const CancelFlag flag = token->current().cancel_flag();
        if (then == Then::renew) token->renew();
        if (then == Then::destroy) token.reset();
        EXPECT_EQ(flag->load(), then != Then::nothing);
        release.store(true);
        if (then == Then::nothing) {
            ASSERT_TRUE(pump_until([&] { return delivered.has_value(); }));
            EXPECT_EQ(*delivered, 42);
            EXPECT_EQ(delivered_on, std::this_thread::get_id());
        } else {
            settle();
            EXPECT_FALSE(delivered.has_value());
        }
    }
    EXPECT_EQ(out.text(), "");
}

// What escapes the work is one sanitised line, with the backend's key
// hidden; `failed` runs instead of the result, and only for a current round.
TEST_F(BackgroundWork, AFailureIsOneCleanLineAndRunsTheFailureHandler) {
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left);
        Liveness token;
        bool done = false, failed = false;
        const std::size_t lines_before = out.pieces().size();
        background.run(
            token.current(), "Deneme hatası: ",
            []() -> int { throw std::runtime_error("satır\nkırık \xff anahtar=GİZLİ-ANAHTAR"); },
            [&](int) { done = true; }, [&] { failed = true; });
        if (left) token.renew();
        ASSERT_TRUE(pump_until([&] { return out.pieces().size() > lines_before; }));
        settle();
        EXPECT_EQ(out.pieces().back(), "Deneme hatası: satır\\nkırık \xEF\xBF\xBD anahtar=[hidden]\n");
        EXPECT_FALSE(done);
        EXPECT_EQ(failed, !left);
    }
}

// Progress handed back from inside the work arrives in order and before the
// result.
TEST_F(BackgroundWork, ReportsFromTheWorkArriveInOrderBeforeTheResult) {
    Liveness token;
    auto seen = std::make_shared<std::vector<int>>();
    const Round round = token.current();
    background.run(
        round, "Deneme hatası: ",
        [background = background, round, seen] {
            for (int i = 0; i < 200; ++i) background.deliver(round, [i, seen] { seen->push_back(i); });
        },
        [seen] { seen->push_back(-1); });
    ASSERT_TRUE(pump_until([&] { return !seen->empty() && seen->back() == -1; }));
    ASSERT_EQ(seen->size(), 201u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ((*seen)[static_cast<std::size_t>(i)], i);
}

class Timers : public TkTest {
protected:
    std::size_t scheduled() { return tk()("after", "info").elements().size(); }
};

// Each kind fires once, when it should, and leaves no command or timer.
TEST_F(Timers, FireOnceAndLeaveNothingBehind) {
    const std::size_t commands = ui::tk::Interp::live_commands(), timers = scheduled();
    int after = 0, idle = 0, next_idle = 0;
    ui::Timer a = ui::after_ms(tk(), 30, [&] { ++after; });
    ui::Timer b = ui::when_idle(tk(), [&] { ++idle; });
    ui::Timer c = ui::at_next_idle(tk(), [&] { ++next_idle; });
    EXPECT_TRUE(a.pending() && b.pending() && c.pending());
    EXPECT_EQ(scheduled(), timers + 3);

    // `update idletasks` runs what waits for the idle point, and can only
    // schedule what comes after it.
    call({"update", "idletasks"});
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(next_idle, 0);
    EXPECT_FALSE(b.pending());
    ASSERT_TRUE(pump_until([&] { return next_idle == 1; }));
    EXPECT_EQ(after, 0);
    ASSERT_TRUE(pump_until([&] { return after == 1; }));
    pump_pending();
    EXPECT_EQ(after + idle + next_idle, 3);
    EXPECT_EQ(ui::tk::Interp::live_commands(), commands);
    EXPECT_EQ(scheduled(), timers);
}

// A cancelled timer never runs and is gone at once, at either step of
// "after idle, after 0"; cancelling twice or after firing does nothing.
TEST_F(Timers, ACancelledTimerNeverRunsAndIsGoneAtOnce) {
    const std::size_t commands = ui::tk::Interp::live_commands(), timers = scheduled();
    int ran = 0;
    ui::Timer d = ui::at_next_idle(tk(), [&] { ++ran; });
    call({"update", "idletasks"});  // d now waits as a timer due at once
    ui::Timer a = ui::after_ms(tk(), 20, [&] { ++ran; });
    ui::Timer b = ui::when_idle(tk(), [&] { ++ran; });
    ui::Timer c = ui::at_next_idle(tk(), [&] { ++ran; });
    for (const ui::Timer& t : {a, b, c, d}) {
        t.cancel();
        t.cancel();
        EXPECT_FALSE(t.pending());
    }
    EXPECT_EQ(scheduled(), timers);
    EXPECT_EQ(ui::tk::Interp::live_commands(), commands);
    const auto until = std::chrono::steady_clock::now() + 100ms;
    pump_until([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(ran, 0);

    ui::Timer e = ui::after_ms(tk(), 0, [&] { ++ran; });
    ASSERT_TRUE(pump_until([&] { return ran == 1; }));
    e.cancel();
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace velmora::testing
