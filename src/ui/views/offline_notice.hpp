// What a view shows when its fetch failed: above the records kept from an
// earlier fetch, an amber banner naming when they arrived; with nothing
// kept, a card saying the backend could not be reached. Both carry the
// "🔄  Yeniden Dene" button, which runs `retry`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/views/view_area.hpp"

namespace velmora::ui {

inline constexpr const char* RETRY_LABEL = "🔄  Yeniden Dene";
inline constexpr const char* UNREACHABLE_TEXT = "Sunucuya ulaşılamadı.";

// `seconds` since 1970-01-01 UTC as local time, "gün.ay.yıl ss:dd"
// ("17.12.2026 16:35"); interface thread only.
std::string kept_time_text(std::int64_t seconds);
// "⚠️  Sunucuya ulaşılamadı — 17.12.2026 16:35 tarihli bilgiler gösteriliyor."
std::string kept_banner_text(std::int64_t received_at);

// Stacks the banner in the area, its text wrapped beside the button.
void draw_kept_banner(const ViewArea& area, std::int64_t received_at, std::function<void()> retry);
// Stacks the card in the area, filling what is left of it.
void draw_unreachable_card(const ViewArea& area, std::function<void()> retry);

}  // namespace velmora::ui
