// The views' common building block: a white frame with a one-pixel border in
// the border colour (drawn as its highlight ring, which keeps that colour
// whether or not the card has the focus), with inner padding given per kind
// of card. The paddings are written here and nowhere else, in layout pixels
// (display_scale.hpp); the card scales them.
#pragma once

#include "ui/tk/widget.hpp"

namespace velmora::ui {

struct CardPadding {
    int x;
    int y;
};

// The library's header and mod cards, and the release cards.
inline constexpr CardPadding LIST_CARD{20, 16};
// The store's package cards.
inline constexpr CardPadding STORE_CARD{24, 20};
// The settings view's one card.
inline constexpr CardPadding SETTINGS_CARD{24, 24};
// The card that says the library is empty.
inline constexpr CardPadding EMPTY_LIBRARY_CARD{30, 50};

tk::Widget create_card(tk::Interp& interp, const tk::Widget& parent, CardPadding padding);

// The width a card `width` pixels wide leaves its contents: less the border
// and the inner padding on both sides.
int card_inner_width(int width, CardPadding padding);

}  // namespace velmora::ui
