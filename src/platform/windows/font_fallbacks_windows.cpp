#include "platform/font_fallbacks.hpp"

namespace velmora::platform {

void prepare_font_fallbacks() {}  // GDI's font linking covers the emoji

}  // namespace velmora::platform
