// The settings view: built at once, nothing to fetch.
#include "ui/main_window.hpp"

namespace velmora::ui {

void VelmoraLauncher::show_settings_view() {
    set_active_sidebar_tab("settings");
    top_title_lbl.configure({"-text", "Başlatıcı ve Oyun Ayarları"});
    clear_view();
    // The folder chooser and the cache button come with the settings view's own work.
}

}  // namespace velmora::ui
