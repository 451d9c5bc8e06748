// The launcher's palette, fonts and cursor: every colour a window uses is
// named here. The first nineteen are the palette; the rest are the literal
// colours of single widgets, named for their role (some share a value with a
// palette colour and stay separate names).
#pragma once

namespace velmora::ui {

inline constexpr const char* BG_APP = "#f8fafc";
inline constexpr const char* BG_SIDEBAR = "#ffffff";
inline constexpr const char* BG_CARD = "#ffffff";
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

// Text on a green or blue button.
inline constexpr const char* TEXT_ON_ACCENT = "#ffffff";
// Fields and panels inside a card: the folder entry, the file check's
// button, the update dialog's version box and notes.
inline constexpr const char* BG_FIELD = "#f8fafc";
// Quiet buttons (browse, clear the cache, manual download) and the version tag.
inline constexpr const char* BG_QUIET_BUTTON = "#f1f5f9";
inline constexpr const char* BG_TAG = "#f1f5f9";
// A quiet button while pressed, and the update button while it is busy.
inline constexpr const char* BG_QUIET_BUTTON_ACTIVE = "#e2e8f0";
inline constexpr const char* BG_BUSY_BUTTON = "#e2e8f0";
// The progress bar's track.
inline constexpr const char* PROGRESS_TRACK = "#e2e8f0";
// The border of the update dialog's error banner.
inline constexpr const char* ERROR_BORDER = "#fca5a5";

inline constexpr const char* FONT_FAMILY = "Segoe UI";
inline constexpr const char* HAND_CURSOR = "hand2";

}  // namespace velmora::ui
