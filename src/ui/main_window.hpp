// The main window: sidebar, top bar and the content area the views draw in.
// Only the user-interface thread touches it; background work comes back
// through the hand-off.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/settings_file.hpp"
#include "launcher/auto_updater.hpp"
#include "launcher/backend_config.hpp"
#include "platform/platform.hpp"
#include "ui/tk/dialogs.hpp"
#include "ui/tk/handoff.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

// What the window needs from the world around it.
struct LauncherContext {
    platform::Platform& platform;
    const launcher::BackendConfig& backend;
    tk::Dialogs& dialogs;
    std::ostream& out;        // diagnostic lines
    std::string config_file;  // CONFIG_FILE
};

// One entry of the sidebar.
struct NavigationEntry {
    const char* tab_id;
    const char* label;
    const char* title;
};
extern const NavigationEntry NAVIGATION_ENTRIES[4];

// The settings folder: Velmora under APPDATA, else under the home folder.
std::string settings_folder(const platform::Platform& platform);
// Full path of a resource shipped beside the program.
std::string get_resource_path(const platform::Platform& platform, const std::string& relative_path);

class VelmoraLauncher {
public:
    VelmoraLauncher(tk::Interp& interp, LauncherContext context);
    ~VelmoraLauncher();  // results still on their way are dropped
    VelmoraLauncher(const VelmoraLauncher&) = delete;
    VelmoraLauncher& operator=(const VelmoraLauncher&) = delete;

    core::Settings load_config();
    void save_config();

    void setup_ui();
    void setup_sidebar();
    void setup_topbar();
    void set_active_sidebar_tab(const std::string& tab_id);
    void clear_view();

    void show_library_view();
    void render_library_items();
    void create_mod_card(const tk::Widget& parent, const nlohmann::json& mod);
    void handle_launch_game();
    void show_store_view();
    void render_store_items(const nlohmann::json& packages);
    void show_news_view();
    void render_news_items(const nlohmann::json& changelogs, const nlohmann::json& roadmap);
    void show_settings_view();
    void browse_game_dir(const tk::Widget& dir_entry);  // the entry of the view whose button was pressed
    void clear_cache();
    void check_updates_async();

    // State, read and written on the user-interface thread only.
    tk::Interp& interp;
    LauncherContext context;
    tk::Widget root;
    tk::HandOff handoff;
    core::Settings config;
    std::optional<std::string> game_dir;
    std::string mods_dir;
    nlohmann::json user_library = nlohmann::json::array();
    std::map<std::string, tk::Widget> nav_buttons;
    tk::Widget main_container, sidebar, content_area, top_bar, top_title_lbl, menu_frame, views_container;
    // Opens the update dialog for a newer launcher; runs on the
    // user-interface thread. The constructor sets it to open
    // LauncherUpdateModal over the root window.
    std::function<void(std::shared_ptr<launcher::AutoUpdater>, const launcher::UpdateInfo&)> open_update_dialog;

private:
    void set_icon();
    void place_window();
    // The common opening sequence of a view that fetches in the background.
    void open_fetching_view(const char* tab_id, const char* title, const char* loading_text);
    void show_loading_line(const char* text);
};

}  // namespace velmora::ui
