// The launcher's palette, fonts and cursor.
#pragma once

namespace velmora::ui {

// Colours are "#rrggbb" strings, passed to Tk as they stand. Being inline, each constant is one
// object shared by the sources that include it.
inline constexpr const char* BG_APP = "#f8fafc";
inline constexpr const char* BG_SIDEBAR = "#ffffff";
inline constexpr const char* BG_CARD = "#ffffff";
// The same value as BORDER_LIGHT, but a separate constant: changing one leaves the other as it is.
inline constexpr const char* BG_CARD_HOVER = "#f1f5f9";
inline constexpr const char* BORDER_COLOR = "#e2e8f0";
inline constexpr const char* BORDER_LIGHT = "#f1f5f9";
inline constexpr const char* TEXT_DARK = "#0f172a";
inline constexpr const char* TEXT_BODY = "#334155";
inline constexpr const char* TEXT_MUTED = "#64748b";
inline constexpr const char* TEXT_LIGHT = "#94a3b8";
inline constexpr const char* ACCENT_AMBER = "#f59e0b";
inline constexpr const char* ACCENT_AMBER_DARK = "#d97706";
inline constexpr const char* ACCENT_AMBER_BG = "#fef3c7";
inline constexpr const char* ACCENT_GREEN = "#10b981";
inline constexpr const char* ACCENT_GREEN_DARK = "#059669";
inline constexpr const char* ACCENT_GREEN_BG = "#ecfdf5";
inline constexpr const char* ACCENT_BLUE = "#2563eb";
inline constexpr const char* ACCENT_RED = "#ef4444";
inline constexpr const char* ACCENT_RED_BG = "#fef2f2";

// Only a family name; Tk substitutes another font where this one is not installed.
inline constexpr const char* FONT_FAMILY = "Segoe UI";
// A Tk cursor name, which GameStart also gives back to its buttons after a start.
inline constexpr const char* HAND_CURSOR = "hand2";

}  // namespace velmora::ui
