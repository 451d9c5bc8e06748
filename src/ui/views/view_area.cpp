#include "ui/views/view_area.hpp"

#include <iterator>
#include <memory>

#include "ui/kit/display_scale.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {
namespace {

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

void ViewArea::clear() const {
    filling_.renew();
    indicator_->cancel();
    content_.clear();
}

void ViewArea::show_line(const char* text) const {
    tk::Widget line = tk::Widget::create(interp_, "label", canvas_,
                                         {"-text", text, "-font", tk::font(11), "-bg", BG_APP, "-fg", TEXT_MUTED});
    content_.add(line, {Placement::Fill::none, 40, 40});
}

tk::Widget ViewArea::show_loading(const char* text) const {
    tk::Widget line = tk::Widget::create(interp_, "label", canvas_,
                                         {"-text", text, "-font", tk::font(11), "-bg", BG_APP, "-fg", TEXT_MUTED,
                                          "-padx", px(INDICATOR_ROOM)});
    tk::Widget indicator = tk::Widget::create(interp_, "label", line,
                                              {"-font", tk::font(11), "-bg", BG_APP, "-fg", ACCENT_AMBER, "-bd", 0,
                                               "-padx", 0, "-pady", 0});
    interp_("place", indicator.path(), "-relx", 1.0, "-x", px(-2), "-rely", 0.5, "-anchor", "e");
    content_.add(line, {Placement::Fill::none, 40, 40});
    indicator_->cancel();
    turn(interp_, indicator, filling_.current(), 0, indicator_);
    return line;
}

}  // namespace velmora::ui
