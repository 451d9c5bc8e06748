/*
 * Makes a card frame and works out its inner width from the same BORDER and padding, so both
 * functions must change together.
 */
#include "ui/card.hpp"

#include "ui/theme.hpp"

namespace velmora::ui {

namespace {

constexpr int BORDER = 1;

}  // namespace

tk::Widget create_card(tk::Interp& interp, const tk::Widget& parent, CardPadding padding) {
    return tk::Widget::create(interp, "frame", parent,
                              {"-bg", BG_CARD, "-bd", 0, "-highlightthickness", BORDER, "-highlightbackground",
                               BORDER_COLOR, "-highlightcolor", BORDER_COLOR, "-padx", padding.x, "-pady",
                               padding.y});
}

// Width 400 with padding.x 20 leaves 400 - 2 * 21 = 358; nothing stops a negative result.
int card_inner_width(int width, CardPadding padding) { return width - 2 * (padding.x + BORDER); }

}  // namespace velmora::ui
