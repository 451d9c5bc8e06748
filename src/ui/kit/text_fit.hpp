// Texts fitted to the width a layout leaves them: wrapped at word breaks to a
// number of lines, the last one ending in "…" when the text goes on; install
// paths shortened in the middle. The full text stays reachable as a tooltip.
#pragma once

#include <string>

#include "ui/tk/widget.hpp"

namespace velmora::ui {

inline constexpr const char* ELLIPSIS = "…";

// `text` broken into at most `max_lines` lines no wider than `width` pixels in
// `font` (lines joined by "\n"); when it does not fit, the last line ends in
// "…". Words wider than a line are broken between characters. A text that
// fits on one line comes back unchanged.
std::string fit_lines(tk::Interp& interp, const tk::Obj& font, const std::string& text, int width, int max_lines);

// `text` cut after as many characters as keep it, with "…" added, within
// `max_lines` lines of `width` pixels when the toolkit wraps it there; the
// text itself when it fits. No line breaks are added.
std::string cut_to_lines(tk::Interp& interp, const tk::Obj& font, const std::string& text, int width, int max_lines);

// Lines the toolkit needs for `text` wrapped at `width`.
int wrapped_lines(tk::Interp& interp, const tk::Obj& font, const std::string& text, int width);

// `prefix` followed by the path, shortened in the middle when wider than
// `width`: "Kurulum: E:\Oyunlar\…\common\The Bus", or with slashes for a
// Linux path. Keeps the first two and as many of the last components as fit.
std::string fit_path(tk::Interp& interp, const tk::Obj& font, const std::string& prefix, const std::string& path,
                     int width);

// Shows `text` as the label's text fitted so that the label is no wider than
// `width` (its border and padding included); the label gets the full text
// as a tooltip when it had to be shortened.
void fit_label(const tk::Widget& label, const tk::Obj& font, const std::string& text, int width, int max_lines);

// A tooltip: `text` in a small window under the pointer while it rests on
// the widget. An empty text removes it.
void set_tooltip(const tk::Widget& widget, const std::string& text);

// The widget's tooltip text; empty when it has none.
std::string tooltip_text(const tk::Widget& widget);

// Requested width of a widget, in pixels.
int requested_width(const tk::Widget& widget);

}  // namespace velmora::ui
