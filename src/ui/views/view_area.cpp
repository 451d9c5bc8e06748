#include "ui/views/view_area.hpp"

#include "ui/theme.hpp"

namespace velmora::ui {

void ViewArea::show_line(const char* text) const {
    tk::Widget line = tk::Widget::create(interp_, "label", canvas_,
                                         {"-text", text, "-font", tk::font(11), "-bg", BG_APP, "-fg", TEXT_MUTED});
    content_.add(line, {Placement::Fill::none, 40, 40});
}

}  // namespace velmora::ui
