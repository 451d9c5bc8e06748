#include "ui/views/view_area.hpp"

#include <chrono>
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

}  // namespace

void ViewArea::clear() {
    drawing_.renew();
    content_.clear();
}

void ViewArea::show_line(const char* text) const {
    tk::Widget line = tk::Widget::create(interp_, "label", canvas_,
                                         {"-text", text, "-font", tk::font(11), "-bg", BG_APP, "-fg", TEXT_MUTED});
    content_.add(line, {Placement::Fill::none, 40, 40});
}

void ViewArea::draw_in_slices(std::size_t count, std::function<void(std::size_t)> draw) const {
    Slices::run(std::make_shared<Slices>(Slices{&interp_, drawing_.current(), 0, count, std::move(draw)}));
}

}  // namespace velmora::ui
