/*
 * Builds the launcher's Tk window and switches between its views. The constructor runs in a fixed
 * order, since later steps use what earlier ones stored: display scale, window, game folder,
 * installer, frame, views, then the update check. Game folder, mods folder, settings and installer
 * sit in state_, which the views receive through their host. A navigation click goes to show_view,
 * which leaves the old view, clears the area and opens the new one. Closing the window and
 * destroying the object both end in abort_transfers.
 */
#include "ui/app/main_window.hpp"

#include <memory>
#include <utility>

#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "launcher/game/game_detector.hpp"
#include "launcher/user_folders.hpp"
#include "mods/install_record.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/kit/keyboard.hpp"
#include "ui/services/mod_installer.hpp"
#include "ui/app/single_instance.hpp"
#include "ui/kit/theme.hpp"
#include "ui/update/update_dialog.hpp"
#include "ui/kit/window_geometry.hpp"

namespace velmora::ui {

using tk::Obj;
using tk::Widget;

std::string settings_folder(const platform::Platform& platform) { return launcher::settings_folder(platform); }

std::string get_resource_path(const platform::Platform& platform, const std::string& relative_path) {
    return launcher::resource_path(platform, relative_path);
}

VelmoraLauncher::VelmoraLauncher(tk::Interp& interp, LauncherContext context)
    : interp_(interp),
      context_(std::move(context)),
      root_(Widget::root(interp)),
      handoff_(interp),
      background_(handoff_, context_.out, context_.backend.rest_key) {
    // Before any widget: Tk's scaling for the display (the fonts follow
    // it), and the factor every size of the layout is scaled by.
    apply_display_dpi(interp_, context_.platform.display_dpi());
    // Must come before the first px() call, because the layout below is sized with px() as it is
    // built.
    adopt_display_scale(interp_);
    // 1-3: title, background, icon, size and place.
    enable_keyboard_use(interp_);
    interp_("wm", "title", ".", "Velmora • Kestrava Harita Modu Başlatıcı");
    root_.configure({"-bg", BG_APP});
    set_icon();
    place_window();
    // Shown at once, empty in its own background, and filled in by the steps
    // below: detection, settings and the views do not keep the window away.
    interp_("update", "idletasks");

    // 4-8: the game, its mods folder and the saved choice; the installer
    // finishes or undoes a placement a previous run left cut.
    find_game_folder();
    // Needs state_.mods_dir from find_game_folder, and must precede make_views, whose host hands
    // state_ to the views.
    start_installer();

    // 9-12: the frame, the first view, the update check, then show it.
    setup_ui();
    // show_view dereferences the pointers made here, so the views must exist before one is opened.
    make_views();
    show_view("library");
    // Set before the update check starts, so the dialog opener is in place whenever an offer
    // arrives.
    open_update_dialog_ = [this](std::shared_ptr<launcher::AutoUpdater> updater, const launcher::UpdateInfo& info) {
        LauncherUpdateModal::open({interp_, context_, handoff_}, root_, std::move(updater), info,
                                  launcher::CURRENT_LAUNCHER_VERSION);
    };
    check_updates_async();
    interp_("wm", "deiconify", ".");
    interp_("raise", ".");
    watch_update_rollback();
}

// The hand-off is closed before the transfers are aborted, so results that the aborting sets free
// find it closed already.
VelmoraLauncher::~VelmoraLauncher() {
    handoff_.close();
    abort_transfers();
    // The frame may outlive the window object (tests): its binding goes
    // with the command it names.
    try {
        // When the user closed the window, the frame is gone before this object is, hence the test
        // for existence as well as for a valid handle.
        if (main_container_.valid() && main_container_.exists())
            interp_("bind", main_container_.path(), "<Destroy>", "");
        if (!on_close_command_.empty()) interp_("rename", on_close_command_, "");
    } catch (const tk::TclError&) {
        // the interpreter is going too
    }
}

// Can run twice, first from the frame's <Destroy> and again from the destructor. The binding is
// made before make_views fills the slots, so a slot may still be null. Each view is left, not just
// the one shown.
void VelmoraLauncher::abort_transfers() {
    for (const std::unique_ptr<View>& view : views_)
        if (view) view->leave();
    if (state_.installer) state_.installer->close();
    lifetime_.renew();
}

// Detection runs first and its result stands unless the settings name a folder that exists. If the
// saved folder was on a drive now unplugged, the detected one is used and the saved entry stays in
// the settings.
void VelmoraLauncher::find_game_folder() {
    state_.game_dir = launcher::detect_the_bus_directory(context_.platform, context_.out);
    state_.mods_dir = launcher::get_game_mods_directory(context_.platform, state_.game_dir, context_.out);
    state_.config = load_config();
    auto saved = state_.config.find("custom_game_dir");
    if (saved == state_.config.end() || !saved->is_string()) return;
    // A reference into state_.config, so the settings must not be changed while it is in use. The
    // is_string test above is what keeps get_ref from throwing on a value of another type.
    const std::string& folder = saved->get_ref<const std::string&>();
    if (folder.empty() || !context_.platform.exists(folder)) return;
    state_.game_dir = folder;
    // The mods folder is derived from the game folder, so it is worked out again; otherwise it
    // would still belong to the detected game.
    state_.mods_dir = launcher::get_game_mods_directory(context_.platform, state_.game_dir, context_.out);
}

void VelmoraLauncher::start_installer() {
    const core::PathStyle style = context_.platform.path_style();
    // The install record lives beside the settings file: with a config file
    // /home/u/app/settings.json, it goes into /home/u/app.
    state_.installer = std::make_shared<ModInstaller>(ModInstallerSetup{
        context_.platform, context_.dialogs, context_.out, background_, root_.path(),
        core::join_path(style, core::parent_path(style, context_.config_file), mods::INSTALL_RECORD_FILE_NAME),
        context_.backend.api_base_url, context_.backend.update_public_key});
    state_.installer->use_mods_dir(state_.mods_dir);
}

void VelmoraLauncher::set_icon() {
    const std::string icon = get_resource_path(context_.platform, "app_icon.ico");
    if (context_.platform.exists(icon)) {
        try {
            interp_("wm", "iconbitmap", ".", "-default", icon);
            return;
        } catch (const tk::TclError&) {
            // X11 window managers take no .ico: use the PNG shipped beside it.
        }
    }
    try {
        const std::string png = get_resource_path(context_.platform, "app_icon.png");
        if (!context_.platform.exists(png)) return;
        // Tk keeps a photo until it is deleted by name, so the icon survives the end of this
        // scope.
        Obj image = interp_("image", "create", "photo", "-file", png);
        // With -default the icon also applies to toplevels created later, such as dialogs.
        interp_("wm", "iconphoto", ".", "-default", image);
    } catch (const tk::TclError&) {
        // the toolkit's default icon stays
    }
}

void VelmoraLauncher::place_window() {
    const int width = std::stoi(interp_("winfo", "screenwidth", ".").str());
    const int height = std::stoi(interp_("winfo", "screenheight", ".").str());
    interp_("wm", "geometry", ".", centred_geometry(width, height));
    const WindowSize least = least_size(width, height);
    interp_("wm", "minsize", ".", least.width, least.height);
    interp_("wm", "resizable", ".", 1, 1);
}

// Missing, unreadable and malformed files all give an empty object, so a lookup such as the one in
// find_game_folder simply finds nothing.
core::Settings VelmoraLauncher::load_config() {
    if (!context_.platform.exists(context_.config_file)) return core::Settings::object();
    try {
        return core::parse_settings(context_.platform.read_file(context_.config_file, core::MAX_SETTINGS_FILE_BYTES));
    } catch (const std::exception&) {
        return core::Settings::object();
    }
}

// Returns the error text on failure and nothing on success, so a result that tests true means the
// save failed. It writes the whole of state_.config; a caller changes that first and then saves.
std::optional<std::string> VelmoraLauncher::save_config() {
    try {
        context_.platform.replace_file_atomically(context_.config_file, core::format_settings(state_.config));
        return std::nullopt;
    } catch (const std::exception& e) {
        core::write_diagnostic_line(context_.out, "Config save error: ", e.what());
        return std::string(e.what());
    }
}

void VelmoraLauncher::setup_ui() {
    main_container_ = Widget::create(interp_, "frame", root_, {"-bg", BG_APP});
    main_container_.pack({"-fill", "both", "-expand", 1});
    // Closing the window destroys the frame: nothing it started may go on
    // waiting on the network.
    on_close_command_ = interp_.command([this](const tk::CommandArgs&) { abort_transfers(); }).str();
    // Bound to the frame rather than to the root: a widget's binding tags include its toplevel, so
    // a binding on "." would also fire for each child destroyed and abort transfers while the
    // window is open. The one-element list quotes the command name as a single word.
    interp_("bind", main_container_.path(), "<Destroy>", Obj::list({Obj(on_close_command_)}));

    sidebar_ = Widget::create(interp_, "frame", main_container_, {"-bg", BG_SIDEBAR, "-width", px(240), "-bd", 0});
    sidebar_.pack({"-side", "left", "-fill", "y"});
    // Without this the packer would shrink the frame to fit its children and ignore the width of
    // 240. The top bar needs the same for its height.
    sidebar_.pack_propagate(false);

    Widget::create(interp_, "frame", main_container_, {"-bg", BORDER_COLOR, "-width", px(1)})
        .pack({"-side", "left", "-fill", "y"});

    // Packed after the sidebar and the divider, because the packer hands out space in order: those
    // two take their widths from the left and this frame expands into the rest.
    content_area_ = Widget::create(interp_, "frame", main_container_, {"-bg", BG_APP});
    content_area_.pack({"-side", "left", "-fill", "both", "-expand", 1});

    top_bar_ = Widget::create(interp_, "frame", content_area_, {"-bg", BG_SIDEBAR, "-height", px(60)});
    top_bar_.pack({"-side", "top", "-fill", "x"});
    top_bar_.pack_propagate(false);

    Widget::create(interp_, "frame", content_area_, {"-bg", BORDER_COLOR, "-height", px(1)})
        .pack({"-side", "top", "-fill", "x"});

    setup_sidebar();
    setup_topbar();

    views_container_ = content_.create(interp_, content_area_, BG_APP);
    // area_ is empty until here, and make_views and clear_view dereference it, so both depend on
    // setup_ui having run.
    area_.emplace(interp_, content_, views_container_);
}

void VelmoraLauncher::make_views() {
    const ViewHost host{context_, state_, *area_, background_, root_.path(), [this] { return save_config(); }};
    // Slot i belongs to navigation entry i; show_view relies on this pairing to find the view for
    // a tab.
    for (std::size_t i = 0; i < views_.size(); ++i) views_[i] = NAVIGATION_ENTRIES[i].make(host);
}

void VelmoraLauncher::setup_sidebar() {
    Widget brand = Widget::create(interp_, "frame", sidebar_, {"-bg", BG_SIDEBAR, "-padx", px(18), "-pady", px(20)});
    brand.pack({"-fill", "x"});
    Widget::create(interp_, "label", brand,
                   {"-text", "Velmora", "-font", tk::font(16, true), "-bg", BG_SIDEBAR, "-fg", TEXT_DARK, "-anchor",
                    "w"})
        .pack({"-fill", "x"});
    Widget::create(interp_, "label", brand,
                   {"-text", "Kestrava Harita Modu Portalı", "-font", tk::font(8, true), "-bg", BG_SIDEBAR, "-fg",
                    ACCENT_AMBER_DARK, "-anchor", "w"})
        .pack({"-fill", "x"});

    Widget::create(interp_, "frame", sidebar_, {"-bg", BORDER_LIGHT, "-height", px(1)})
        .pack({"-fill", "x", "-padx", px(16), "-pady", px(6)});

    nav_buttons_.clear();
    menu_frame_ = Widget::create(interp_, "frame", sidebar_, {"-bg", BG_SIDEBAR, "-padx", px(12), "-pady", px(10)});
    menu_frame_.pack({"-fill", "x"});

    for (const NavigationEntry& entry : NAVIGATION_ENTRIES) {
        Widget button = Widget::create(interp_, "button", menu_frame_,
                                       {"-text", entry.label, "-font", tk::font(10, true), "-bg", BG_SIDEBAR, "-fg",
                                        TEXT_BODY, "-activebackground", ACCENT_AMBER_BG, "-activeforeground",
                                        ACCENT_AMBER_DARK, "-bd", 0, "-anchor", "w", "-padx", px(16), "-pady", px(11),
                                        "-cursor", HAND_CURSOR,
                                        // X11 draws the unfocused focus ring in this colour: keep it invisible
                                        "-highlightbackground", BG_SIDEBAR});
        // The id is copied into the callback, which runs long after this loop has ended.
        button.on_command([this, id = std::string(entry.tab_id)](const tk::CommandArgs&) { show_view(id); });
        button.pack({"-fill", "x", "-pady", px(3)});
        nav_buttons_[entry.tab_id] = button;
    }
}

void VelmoraLauncher::setup_topbar() {
    top_title_lbl_ = Widget::create(interp_, "label", top_bar_,
                                    {"-text", "Kütüphanem", "-font", tk::font(13, true), "-bg", BG_SIDEBAR, "-fg",
                                     TEXT_DARK, "-padx", px(24)});
    top_title_lbl_.pack({"-side", "left", "-fill", "y"});
}

// Recolours every button on each call, so the previous mark goes without having to be remembered.
void VelmoraLauncher::set_active_sidebar_tab(const std::string& tab_id) {
    for (const auto& [id, button] : nav_buttons_) {
        if (id == tab_id)
            button.configure({"-bg", ACCENT_AMBER_BG, "-fg", ACCENT_AMBER_DARK});
        else
            button.configure({"-bg", BG_SIDEBAR, "-fg", TEXT_BODY});
    }
}

void VelmoraLauncher::clear_view() { area_->clear(); }

void VelmoraLauncher::bring_to_front() {
    interp_("wm", "deiconify", ".");
    interp_("raise", ".");
    // A modal dialog holds the grab, and input to the root is blocked meanwhile. The dialog is
    // therefore raised after the root, to lie above it, and gets the focus in its place; with no
    // grab the root gets it.
    const std::string grabbed = interp_("grab", "current").str();
    const std::string front = grabbed.empty() ? "." : grabbed;
    if (front != ".") interp_("raise", front);
    interp_("focus", "-force", front);
}

void VelmoraLauncher::answer_show_requests(std::shared_ptr<platform::InstanceClaim> claim) {
    // The ui:: prefix is needed, as the member of the same name hides the free function. That
    // function waits on its own thread and posts the lambda to the hand-off, so bring_to_front
    // runs on the interface thread.
    ui::answer_show_requests(std::move(claim), handoff_, [this] { bring_to_front(); });
}

// An unknown id matches no entry and changes nothing: the current view, title and mark stay.
// Choosing the tab already shown leaves its view and opens it afresh.
void VelmoraLauncher::show_view(const std::string& tab_id) {
    for (std::size_t i = 0; i < views_.size(); ++i) {
        const NavigationEntry& entry = NAVIGATION_ENTRIES[i];
        if (entry.tab_id != tab_id) continue;
        // Left before the area is cleared, so the old view has dropped its running fetch before
        // its widgets go. Null on the first call, from the constructor.
        if (shown_) shown_->leave();
        set_active_sidebar_tab(tab_id);
        top_title_lbl_.configure({"-text", entry.title});
        clear_view();
        shown_ = views_[i].get();
        shown_->open();
        return;
    }
}

}  // namespace velmora::ui
