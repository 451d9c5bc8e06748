#include "ui/card.hpp"

#include "ui/theme.hpp"

namespace velmora::ui {

tk::Widget create_card(tk::Interp& interp, const tk::Widget& parent, int padx, int pady) {
    return tk::Widget::create(interp, "frame", parent,
                              {"-bg", BG_CARD, "-bd", 0, "-highlightthickness", 1, "-highlightbackground", BORDER_COLOR,
                               "-highlightcolor", BORDER_COLOR, "-padx", padx, "-pady", pady});
}

}  // namespace velmora::ui
