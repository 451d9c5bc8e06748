// The main window: sidebar, top bar and the content area the views draw in.
// Only the user-interface thread touches it; background work comes back
// through the hand-off.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/diagnostic_sink.hpp"
#include "core/settings_file.hpp"
#include "launcher/auto_updater.hpp"
#include "launcher/backend_config.hpp"
#include "platform/platform.hpp"
#include "ui/scrolling_content.hpp"
#include "ui/tk/dialogs.hpp"
#include "ui/tk/handoff.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

// What the window needs from the world around it.
struct LauncherContext {
    platform::Platform& platform;
    const launcher::BackendConfig& backend;
    tk::Dialogs& dialogs;
    core::DiagnosticSink& out;  // diagnostic lines
    std::string config_file;  // CONFIG_FILE
};

class VelmoraLauncher;

// One of the four views: its sidebar entry, the title it sets and the
// operation that opens it. The sidebar, the titles and the dispatch all read
// this table.
struct NavigationEntry {
    const char* tab_id;
    const char* label;
    const char* title;
    void (VelmoraLauncher::*open)();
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
    // After a self-update: reports, a few seconds into the event loop, that
    // this launcher runs (when the replacement script asked), and tells once
    // of an update that was rolled back.
    void watch_update_rollback();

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
    // Stacks and scrolls what the views draw; views_container is its canvas.
    ScrollingContent content;
    // Counts the openings of views: a result fetched for an older opening is
    // dropped, so the marking, the title and the content always agree.
    unsigned long long view_generation = 0;
    // Opens the update dialog for a newer launcher; runs on the
    // user-interface thread. The constructor sets it to open
    // LauncherUpdateModal over the root window.
    std::function<void(std::shared_ptr<launcher::AutoUpdater>, const launcher::UpdateInfo&)> open_update_dialog;

private:
    // The update check's offer, less a version that failed before
    // (launcher/update_rollback.hpp).
    void offer_update(std::shared_ptr<launcher::AutoUpdater> updater, const launcher::UpdateInfo& info);
    // "Güncelleme Geri Alındı", once per version and run.
    void show_rollback_notice(const std::string& version);
    std::string failed_updates_file() const;
    std::string rollback_notice_shown_;
    void set_icon();
    void place_window();
    // The common opening sequence of every view: mark, title, clear; starts a
    // new generation and returns it.
    unsigned long long open_view(const char* tab_id);
    // ... and of a view that fetches: a loading line, then `work` on a worker
    // thread. `work` must hold copies only; its result comes back through the
    // hand-off and reaches `render` while the view is still the one shown.
    template <class Work, class Render>
    void open_fetching_view(const char* tab_id, const char* loading_text, Work work, Render render);
    void show_loading_line(const char* text);
    // Draws count items, each with draw(i), in slices of a few milliseconds
    // each, so that the event loop keeps running between slices; a newer
    // view or render stops the remaining slices.
    void draw_in_slices(std::size_t count, std::function<void(std::size_t)> draw);
    // Changes whenever the content is cleared.
    unsigned long long render_serial_ = 0;
    // The store reply a long store list is drawn from, slice by slice.
    nlohmann::json store_reply_;
};

template <class Work, class Render>
void VelmoraLauncher::open_fetching_view(const char* tab_id, const char* loading_text, Work work, Render render) {
    const unsigned long long generation = open_view(tab_id);
    show_loading_line(loading_text);
    std::thread([work = std::move(work), render = std::move(render), post = handoff, generation, this]() mutable {
        auto result = work();
        post.post([render = std::move(render), result = std::move(result), generation, this]() mutable {
            if (generation != view_generation) return;  // the user has opened another view since
            render(std::move(result));
        });
    }).detach();
}

}  // namespace velmora::ui
