// Makes sure the labels' emoji have a font. On Linux a fontconfig rule puts
// Noto Color Emoji right after the text font for every family the launcher
// asks for; Windows falls back to Segoe UI Emoji by itself.
#pragma once

namespace velmora::platform {

// Call before the toolkit loads any font.
void prepare_font_fallbacks();

}  // namespace velmora::platform
