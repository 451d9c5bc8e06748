// The update dialog's texts and sizes, shared by its layout and its phases.
#pragma once

namespace velmora::ui::update_texts {

// Sizes in layout pixels (display_scale.hpp).
inline constexpr int DIALOG_WIDTH = 540;
// Together with the width this is the least size of the dialog: fit_to_content goes above 540 by
// 510 when the widgets need it, but not below.
inline constexpr int DIALOG_HEIGHT = 510;
// The error banner: its wrap width and most lines.
inline constexpr int ERROR_WRAP = 450;
inline constexpr int ERROR_LINES = 4;

// The texts hold Turkish letters and emoji, so the file has to stay saved as UTF-8.
inline constexpr const char* WINDOW_TITLE = "Yeni Güncelleme Mevcut • Velmora";
inline constexpr const char* HEADING_TEXT = "✨ Yeni Güncelleme Yayınlandı!";
// Used when the update is mandatory; otherwise the badge is not created.
inline constexpr const char* MANDATORY_BADGE_TEXT = "⚡ Zorunlu Güncelleme";
inline constexpr const char* DESCRIPTION_TEXT =
    "Velmora Başlatıcı için yeni özellikler ve güvenlik iyileştirmeleri içeren güncel sürüm hazır.";
inline constexpr const char* NOTES_HEADING_TEXT = "📋 Sürüm Değişiklikleri ve Yenilikler:";
inline constexpr const char* STATUS_OFFERED = "Otomatik güncellemeye başlamak için butona tıklayınız.";
inline constexpr const char* STATUS_DOWNLOADING = "📥 Güncel başlatıcı indiriliyor...";
inline constexpr const char* STATUS_DONE = "✅ İndirme tamamlandı! Başlatıcı güncellenip açılıyor...";
inline constexpr const char* STATUS_FAILED = "❌ İndirme sırasında bir hata oluştu.";
inline constexpr const char* MANUAL_HINT =
    "Manuel indirme butonunu kullanarak doğrudan web sitemizden güncel sürümü indirebilirsiniz.";
inline constexpr const char* MANUAL_BUTTON_TEXT = "🌐 Manuel İndir";
// Shared by the full dialog, where a mandatory update has no such button, and the download-page
// offer, where it is present either way.
inline constexpr const char* LATER_BUTTON_TEXT = "Daha Sonra";
// One of four texts the main button can show in the full dialog. fit_to_content measures this one
// and the downloading, restarting and retry texts to choose the window's width, so a further text
// for that button must be added to its list as well, or it may not fit.
inline constexpr const char* UPDATE_BUTTON_TEXT = "🚀  Otomatik Güncelle ve Yeniden Başlat";
inline constexpr const char* DOWNLOADING_BUTTON_TEXT = "⏳  İndiriliyor...";
inline constexpr const char* RESTARTING_BUTTON_TEXT = "🚀  Yeniden Başlatılıyor...";
inline constexpr const char* RETRY_BUTTON_TEXT = "🔄  Tekrar Dene";
// On a Linux desktop: the main button opens the web site's download page.
inline constexpr const char* DOWNLOAD_PAGE_BUTTON_TEXT = "🌐  İndirme Sayfasını Aç";
inline constexpr const char* CANCEL_QUESTION_TITLE = "İndirmeyi İptal Et";
inline constexpr const char* CANCEL_QUESTION = "Güncelleme indiriliyor. İptal etmek istediğinize emin misiniz?";
inline constexpr const char* LEAVE_QUESTION_TITLE = "Zorunlu Güncelleme";
inline constexpr const char* LEAVE_QUESTION =
    "Bu güncelleme launcher'ın çalışması için zorunludur. Çıkmak istiyor musunuz?";

}  // namespace velmora::ui::update_texts
