// The views' common building block: a white frame with a one-pixel solid
// border, with inner padding given per use.
#pragma once

#include "ui/tk/widget.hpp"

namespace velmora::ui {

tk::Widget create_card(tk::Interp& interp, const tk::Widget& parent, int padx, int pady);

}  // namespace velmora::ui
