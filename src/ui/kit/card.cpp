/*
 * Makes a card frame from layout-pixel paddings scaled by px, and works out the width left inside
 * it.
 */
#include "ui/kit/card.hpp"

#include "ui/kit/display_scale.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {

namespace {

constexpr int BORDER = 1;

}  // namespace

tk::Widget create_card(tk::Interp& interp, const tk::Widget& parent, CardPadding padding) {
    return tk::Widget::create(interp, "frame", parent,
                              {"-bg", BG_CARD, "-bd", 0, "-highlightthickness", px(BORDER), "-highlightbackground",
                               BORDER_COLOR, "-highlightcolor", BORDER_COLOR, "-padx", px(padding.x), "-pady",
                               px(padding.y)});
}

// Border and padding are scaled one by one, as in create_card, to match the drawn frame; width is
// used unscaled.
int card_inner_width(int width, CardPadding padding) { return width - 2 * (px(padding.x) + px(BORDER)); }

}  // namespace velmora::ui
