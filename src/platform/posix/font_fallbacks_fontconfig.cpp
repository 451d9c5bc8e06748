#include <fontconfig/fontconfig.h>

#include "platform/font_fallbacks.hpp"

namespace velmora::platform {

void prepare_font_fallbacks() {
    // "Segoe UI" is not on Linux: Liberation Sans stands in for it (its
    // letters are about as wide; DejaVu Sans, the usual fallback, is much
    // wider and pushed texts out of their places), then DejaVu Sans, then
    // the colour emoji font, keeping the text fonts first so Latin and
    // Turkish letters never come from the emoji font.
    static const char rule[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <test name="family" qual="any"><string>Segoe UI</string></test>
    <edit name="family" mode="append" binding="strong">
      <string>Liberation Sans</string>
      <string>DejaVu Sans</string>
      <string>Noto Color Emoji</string>
    </edit>
  </match>
  <match target="pattern">
    <edit name="family" mode="append_last" binding="weak">
      <string>Noto Color Emoji</string>
    </edit>
  </match>
</fontconfig>
)";
    if (!FcInit()) return;
    FcConfig* config = FcConfigGetCurrent();
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule), FcFalse);
}

}  // namespace velmora::platform
