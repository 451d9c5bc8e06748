#include "ui/views/view_area.hpp"

#include <chrono>
#include <iterator>
#include <memory>

#include "ui/theme.hpp"
#include "ui/timer.hpp"

namespace velmora::ui {
namespace {

// A slice of drawing stops after this long (about a frame), so the event
// loop runs again.
constexpr auto SLICE_BUDGET = std::chrono::milliseconds(16);

// The parts still to draw, shared by the slices of one filling.
struct Slices {
    tk::Interp* interp;
    Round round;
    std::size_t next;
    std::size_t count;
    std::function<void(std::size_t)> draw;

    // Draws for one budget, then hands the rest to the next idle point.
    static void run(const std::shared_ptr<Slices>& slices) {
        if (!slices->round.current()) return;  // the area was cleared since, or the window is gone
        const auto start = std::chrono::steady_clock::now();
        while (slices->next < slices->count) {
            slices->draw(slices->next++);
            if (std::chrono::steady_clock::now() - start >= SLICE_BUDGET) break;
        }
        if (slices->next < slices->count) at_next_idle(*slices->interp, [slices] { run(slices); });
    }
};

// The indicator's faces, one per step.
constexpr const char* INDICATOR_FACES[] = {"◐", "◓", "◑", "◒"};
constexpr std::size_t FACE_COUNT = std::size(INDICATOR_FACES);
// Room kept on both sides of the loading line's text, so that the text stays
// where show_line puts it and the indicator sits beside it.
constexpr int INDICATOR_ROOM = 22;

// Shows the next face and schedules the step after it, while the filling
// that showed the indicator is the area's.
void turn(tk::Interp& interp, const tk::Widget& indicator, Round round, std::size_t face,
          const std::shared_ptr<Timer>& next) {
    if (!round.current() || !indicator.exists()) return;
    indicator.configure({"-text", INDICATOR_FACES[face % FACE_COUNT]});
    *next = after_ms(interp, LOADING_STEP_MS, [&interp, indicator, round = std::move(round), face, next] {
        turn(interp, indicator, round, face + 1, next);
    });
}

}  // namespace

void ViewArea::clear() {
    drawing_.renew();
    indicator_->cancel();
    content_.clear();
}

void ViewArea::show_line(const char* text) const {
    tk::Widget line = tk::Widget::create(interp_, "label", canvas_,
                                         {"-text", text, "-font", tk::font(11), "-bg", BG_APP, "-fg", TEXT_MUTED});
    content_.add(line, {Placement::Fill::none, 40, 40});
}

tk::Widget ViewArea::show_loading(const char* text) const {
    tk::Widget line =
        tk::Widget::create(interp_, "label", canvas_,
                           {"-text", text, "-font", tk::font(11), "-bg", BG_APP, "-fg", TEXT_MUTED, "-padx",
                            INDICATOR_ROOM});
    tk::Widget indicator = tk::Widget::create(interp_, "label", line,
                                              {"-font", tk::font(11), "-bg", BG_APP, "-fg", ACCENT_AMBER, "-bd", 0,
                                               "-padx", 0, "-pady", 0});
    interp_("place", indicator.path(), "-relx", 1.0, "-x", -2, "-rely", 0.5, "-anchor", "e");
    content_.add(line, {Placement::Fill::none, 40, 40});
    indicator_->cancel();
    turn(interp_, indicator, drawing_.current(), 0, indicator_);
    return line;
}

void ViewArea::draw_in_slices(std::size_t count, std::function<void(std::size_t)> draw) const {
    Slices::run(std::make_shared<Slices>(Slices{&interp_, drawing_.current(), 0, count, std::move(draw)}));
}

}  // namespace velmora::ui
