// The main window: the frame (sidebar with the brand and the navigation, top
// bar with the current view's title, content area), the settings file, the
// four views and the start of the update check.
//
// The window owns the frame, the navigation, the title and the hand-off,
// and the state it shares with its views (settings, game folder, mods
// folder). The views, listed in NAVIGATION_ENTRIES, own what they show and
// draw only into the content area they are given. Everything here runs on
// the user-interface thread; background work comes back through the
// hand-off, and once the window is destroyed whatever is still on its way
// is dropped. Closing the window (destroying its frame) aborts every
// transfer the window and its views have under way.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "launcher/update/auto_updater.hpp"
#include "ui/tk/background.hpp"
#include "ui/services/launcher_context.hpp"
#include "ui/kit/scrolling_content.hpp"
#include "ui/tk/timer.hpp"
#include "ui/tk/handoff.hpp"
#include "ui/tk/widget.hpp"
#include "ui/views/navigation.hpp"
#include "ui/views/view_area.hpp"

namespace velmora::testing {
class LauncherTestAccess;
}

namespace velmora::ui {

class StartupTrace;

// The settings folder (launcher/user_folders.hpp).
std::string settings_folder(const platform::Platform& platform);
// Full path of a resource shipped with the program (launcher/user_folders.hpp).
std::string get_resource_path(const platform::Platform& platform, const std::string& relative_path);

class VelmoraLauncher {
public:
    // Opens the update dialog for a newer launcher, on the user-interface
    // thread.
    using UpdateOffer = std::function<void(std::shared_ptr<launcher::AutoUpdater>, const launcher::UpdateInfo&)>;

    // Builds the window, opens the library view and starts the update check.
    VelmoraLauncher(tk::Interp& interp, LauncherContext context);
    ~VelmoraLauncher();  // results still on their way are dropped
    VelmoraLauncher(const VelmoraLauncher&) = delete;
    VelmoraLauncher& operator=(const VelmoraLauncher&) = delete;

    // Opens the view of `tab_id`: marks its sidebar entry, sets its title,
    // clears the content area and lets the view draw there. The view shown
    // before is left: its fetch still running is dropped.
    void show_view(const std::string& tab_id);
    // Marks one navigation entry; an unknown id leaves every entry unmarked.
    void set_active_sidebar_tab(const std::string& tab_id);
    // Empties the content area.
    void clear_view();

    // The settings file: read (never fails; empty settings when it cannot be
    // read) and written. A failed write leaves the file as it was, writes
    // the line "Config save error: {e}" and returns why (the error's text),
    // for the caller to tell the user; none once written.
    core::Settings load_config();
    std::optional<std::string> save_config();
    // Asks in the background whether a newer launcher exists, and offers it.
    void check_updates_async();
    // Brings the window to the front: shown, raised, with the keyboard's
    // focus; a modal dialog open over it comes along above it.
    void bring_to_front();
    // Answers other starts' requests to `claim`'s holder with bring_to_front
    // (ui/app/single_instance.hpp), for as long as the window lives.
    void answer_show_requests(std::shared_ptr<platform::InstanceClaim> claim);
    // After a self-update: reports, a few seconds into the event loop, that
    // this launcher runs (when the replacement script asked), and tells once
    // of an update that was rolled back.
    void watch_update_rollback();

private:
    friend class testing::LauncherTestAccess;
    friend class StartupTrace;

    void set_icon();
    void place_window();
    // The detected game folder, replaced by the saved choice when it exists.
    void find_game_folder();
    // The mods' installer, for the mods folder found.
    void start_installer();
    void setup_ui();
    void setup_sidebar();
    void setup_topbar();
    void make_views();
    // Aborts every transfer under way (the views' fetches, the mods'
    // installs, the update check) and drops what is still on its way; when
    // the window closes.
    void abort_transfers();
    // The update check's offer, less a version that failed before
    // (launcher/update/update_rollback.hpp).
    void offer_update(std::shared_ptr<launcher::AutoUpdater> updater, const launcher::UpdateInfo& info);
    // "Güncelleme Geri Alındı", once per version and run.
    void show_rollback_notice(const std::string& version);
    std::string failed_updates_file() const;

    tk::Interp& interp_;
    LauncherContext context_;
    tk::Widget root_;
    tk::HandOff handoff_;
    Background background_;
    LauncherState state_;

    std::map<std::string, tk::Widget> nav_buttons_;
    tk::Widget main_container_, sidebar_, content_area_, top_bar_, top_title_lbl_, menu_frame_, views_container_;
    // Stacks and scrolls what the views draw; views_container_ is its canvas.
    ScrollingContent content_;
    std::optional<ViewArea> area_;
    // One per entry of NAVIGATION_ENTRIES, in its order; the one shown now.
    std::array<std::unique_ptr<View>, 4> views_;
    View* shown_ = nullptr;

    // Set by the constructor to open LauncherUpdateModal over the root window.
    UpdateOffer open_update_dialog_;
    // Lives as long as the window: the update check's offer is shown
    // whatever view is open.
    Liveness lifetime_;
    // The command bound to the frame's <Destroy>: abort_transfers.
    std::string on_close_command_;
    // The version whose roll-back was told this run.
    std::string rollback_notice_shown_;
    // Reports that this launcher runs, once the loop has run a while.
    Timer health_report_;
};

}  // namespace velmora::ui
