// The views' common building block: a white frame with a one-pixel border in
// the border colour (drawn as its highlight ring, which keeps that colour
// whether or not the card has the focus), with inner padding given per use.
#pragma once

#include "ui/tk/widget.hpp"

namespace velmora::ui {

tk::Widget create_card(tk::Interp& interp, const tk::Widget& parent, int padx, int pady);

}  // namespace velmora::ui
