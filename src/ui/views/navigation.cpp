/*
 * Fills the table of the main window's views, pairing each id and its texts with a factory that
 * builds the view class from a ViewHost; the array size here must match the one in the header.
 */
#include "ui/views/navigation.hpp"

#include "ui/views/library_view.hpp"
#include "ui/views/news_view.hpp"
#include "ui/views/settings_view.hpp"
#include "ui/views/store_view.hpp"

namespace velmora::ui {
namespace {

template <class ViewKind>
std::unique_ptr<View> make(const ViewHost& host) {
    return std::make_unique<ViewKind>(host);
}

}  // namespace

const NavigationEntry NAVIGATION_ENTRIES[4] = {
    {"library", "📚  Kütüphanem", "Kütüphanem • Aktif Modlarım", &make<LibraryView>},
    {"store", "🛒  Mod Mağazası", "Velmora Mod Mağazası", &make<StoreView>},
    {"news", "📢  Yama Notları", "Yama Notları & Güncellemeler", &make<NewsView>},
    {"settings", "⚙️  Ayarlar", "Başlatıcı ve Oyun Ayarları", &make<SettingsView>},
};

}  // namespace velmora::ui
