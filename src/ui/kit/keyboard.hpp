// The launcher's windows used from the keyboard. Tab and Shift-Tab move the
// focus between buttons and entries in the order they were made, which is
// their reading order (Tk's own traversal); the focused button or entry
// draws its focus ring in the accent colour (blue, or dark amber on a blue
// button, so that it shows on every button style), at least one pixel wide;
// Enter presses the focused button as Space does. The looks of a widget
// without the focus stay as they were made. Set once per interpreter, for
// every window made in it.
#pragma once

#include "ui/tk/interp.hpp"

namespace velmora::ui {

void enable_keyboard_use(tk::Interp& interp);

}  // namespace velmora::ui
