/*
 * Builds the main window and switches what its content area shows. The constructor places the
 * window, settles the game and mods folders, creates the frame and only then opens the library
 * view, because the views need the widgets made by setup_ui. open_view marks the tab, empties the
 * shared content area and hands out a new generation number. draw_in_slices spreads drawing over
 * turns of the event loop, and gives up when a later clear_view has changed render_serial_ or the
 * window's handoff is closed.
 */
#include "ui/main_window.hpp"

#include <chrono>
#include <memory>

#include "core/diagnostic_line.hpp"
#include "core/windows_path.hpp"
#include "launcher/game_detector.hpp"
#include "ui/theme.hpp"
#include "ui/update_dialog.hpp"
#include "ui/window_geometry.hpp"

namespace velmora::ui {

using tk::Obj;
using tk::Widget;

// The order here is the order of the sidebar buttons. The first string is the key that open_view
// and set_active_sidebar_tab compare, so it must match what their callers pass; the second is the
// button's text and the third the title in the top bar.
const NavigationEntry NAVIGATION_ENTRIES[4] = {
    {"library", "📚  Kütüphanem", "Kütüphanem • Aktif Modlarım", &VelmoraLauncher::show_library_view},
    {"store", "🛒  Mod Mağazası", "Velmora Mod Mağazası", &VelmoraLauncher::show_store_view},
    {"news", "📢  Yama Notları", "Yama Notları & Güncellemeler", &VelmoraLauncher::show_news_view},
    {"settings", "⚙️  Ayarlar", "Başlatıcı ve Oyun Ayarları", &VelmoraLauncher::show_settings_view},
};

namespace {

// A slice of drawing stops after this long (about a frame), so the event
// loop runs again.
constexpr auto SLICE_BUDGET = std::chrono::milliseconds(16);

// Runs `fn` once, at the next idle point and then as a timer due at once
// (the usual "after idle, after 0"): the event loop does its idle work
// (geometry, redrawing) first, and an `update idletasks` can only schedule
// it, never run it; a timer of a millisecond or more would wait a whole
// clock tick on Windows. The command deletes itself.
void after_a_moment(tk::Interp& interp, std::function<void()> fn) {
    // The command needs its own name to delete itself, but the name exists only once the command
    // is created. The shared string is captured empty and filled in right after, before the event
    // loop can run the command.
    auto name = std::make_shared<std::string>();
    Obj command = interp.command([&interp, name, fn = std::move(fn)](const tk::CommandArgs&) {
        interp("rename", *name, "");
        fn();
    });
    *name = command.str();
    interp("after", "idle", Obj::list({"after", 0, command}));
}

}  // namespace

// Falls back to the home folder when the platform reports no APPDATA.
std::string settings_folder(const platform::Platform& platform) {
    std::optional<std::string> appdata = platform.environment("APPDATA");
    return core::join_path(appdata ? *appdata : platform.home_folder(), "Velmora");
}

// Resolved against the executable's folder, so the working directory the launcher was started from
// does not matter.
std::string get_resource_path(const platform::Platform& platform, const std::string& relative_path) {
    return core::join_path(core::split_path(platform.executable_path()).first, relative_path);
}

VelmoraLauncher::VelmoraLauncher(tk::Interp& interp_, LauncherContext context_)
    : interp(interp_), context(std::move(context_)), root(Widget::root(interp_)), handoff(interp_) {
    // 1-3: title, background, icon, size and place.
    interp("wm", "title", ".", "Velmora • Kestrava Harita Modu Başlatıcı");
    root.configure({"-bg", BG_APP});
    set_icon();
    place_window();
    // Shown at once, empty in its own background, and filled in by the steps
    // below: detection, settings and the views do not keep the window away.
    interp("update", "idletasks");

    // 4-8: the game, its mods folder and the saved choice.
    user_library = nlohmann::json::array();
    // Detection runs first and its result stands unless a usable saved folder replaces it below.
    game_dir = launcher::detect_the_bus_directory(context.platform, context.out);
    mods_dir = launcher::get_game_mods_directory(context.platform, game_dir, context.out);
    config = load_config();
    // The type is checked before get_ref, which throws on a value that is not a string. An empty
    // or vanished folder is ignored and the detected one kept; an accepted one needs mods_dir
    // worked out again, since that depends on game_dir.
    auto saved = config.find("custom_game_dir");
    if (saved != config.end() && saved->is_string()) {
        const std::string& folder = saved->get_ref<const std::string&>();
        if (!folder.empty() && context.platform.exists(folder)) {
            game_dir = folder;
            mods_dir = launcher::get_game_mods_directory(context.platform, game_dir, context.out);
        }
    }

    // 9-12: the frame, the first view, the update check, then show it.
    setup_ui();
    show_library_view();
    // Set before the update check starts, so the callback is in place when a result arrives.
    open_update_dialog = [this](std::shared_ptr<launcher::AutoUpdater> updater, const launcher::UpdateInfo& info) {
        LauncherUpdateModal::open({interp, context, handoff}, root, std::move(updater), info,
                                  launcher::CURRENT_LAUNCHER_VERSION);
    };
    check_updates_async();
    interp("wm", "deiconify", ".");
    interp("raise", ".");
    watch_update_rollback();
}

// Slices of drawing still waiting in the event loop hold a copy of handoff and ask it before
// touching this object, so closing it here turns them into no-ops.
VelmoraLauncher::~VelmoraLauncher() { handoff.close(); }

void VelmoraLauncher::set_icon() {
    const std::string icon = get_resource_path(context.platform, "app_icon.ico");
    if (context.platform.exists(icon)) {
        try {
            interp("wm", "iconbitmap", ".", "-default", icon);
            return;
        } catch (const tk::TclError&) {
            // X11 window managers take no .ico: use the PNG shipped beside it.
        }
    }
    // Failure here is swallowed too: a missing or unreadable icon must not stop the launcher from
    // opening. Tk keeps a photo image until it is deleted by name, so the icon outlives the local
    // variable.
    try {
        const std::string png = get_resource_path(context.platform, "app_icon.png");
        if (!context.platform.exists(png)) return;
        Obj image = interp("image", "create", "photo", "-file", png);
        interp("wm", "iconphoto", ".", "-default", image);
    } catch (const tk::TclError&) {
        // the toolkit's default icon stays
    }
}

void VelmoraLauncher::place_window() {
    const int width = std::stoi(interp("winfo", "screenwidth", ".").str());
    const int height = std::stoi(interp("winfo", "screenheight", ".").str());
    // Where px leaves sizes unchanged, a 1920 by 1080 screen gives "1060x680+430+200": (1920 -
    // 1060) / 2 = 430 and (1080 - 680) / 2 = 200.
    interp("wm", "geometry", ".", centred_geometry(width, height));
    interp("wm", "minsize", ".", WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT);
    interp("wm", "resizable", ".", 1, 1);
}

// A missing file, a failed read and a parse error all end in an empty object, so the constructor
// can look up keys without handling errors.
core::Settings VelmoraLauncher::load_config() {
    if (!context.platform.exists(context.config_file)) return core::Settings::object();
    try {
        return core::parse_settings(context.platform.read_file(context.config_file, core::MAX_SETTINGS_FILE_BYTES));
    } catch (const std::exception&) {
        return core::Settings::object();
    }
}

// A failed save is only logged; callers are not told, and the settings in memory keep their new
// values.
void VelmoraLauncher::save_config() {
    try {
        context.platform.replace_file_atomically(context.config_file, core::format_settings(config));
    } catch (const std::exception& e) {
        core::write_diagnostic_line(context.out, "Config save error: ", e.what());
    }
}

void VelmoraLauncher::setup_ui() {
    main_container = Widget::create(interp, "frame", root, {"-bg", BG_APP});
    main_container.pack({"-fill", "both", "-expand", 1});

    sidebar = Widget::create(interp, "frame", main_container, {"-bg", BG_SIDEBAR, "-width", 240, "-bd", 0});
    sidebar.pack({"-side", "left", "-fill", "y"});
    // Without this the packer would shrink the frame around its children and the width of 240
    // would be lost; the top bar does the same for its height.
    sidebar.pack_propagate(false);

    Widget::create(interp, "frame", main_container, {"-bg", BORDER_COLOR, "-width", 1})
        .pack({"-side", "left", "-fill", "y"});

    content_area = Widget::create(interp, "frame", main_container, {"-bg", BG_APP});
    content_area.pack({"-side", "left", "-fill", "both", "-expand", 1});

    top_bar = Widget::create(interp, "frame", content_area, {"-bg", BG_SIDEBAR, "-height", 60});
    top_bar.pack({"-side", "top", "-fill", "x"});
    top_bar.pack_propagate(false);

    Widget::create(interp, "frame", content_area, {"-bg", BORDER_COLOR, "-height", 1})
        .pack({"-side", "top", "-fill", "x"});

    setup_sidebar();
    setup_topbar();

    // Created last, so that it is packed into the space the top bar and its dividing line leave.
    views_container = content.create(interp, content_area, BG_APP);
}

void VelmoraLauncher::setup_sidebar() {
    Widget brand = Widget::create(interp, "frame", sidebar, {"-bg", BG_SIDEBAR, "-padx", 18, "-pady", 20});
    brand.pack({"-fill", "x"});
    Widget::create(interp, "label", brand,
                   {"-text", "Velmora", "-font", tk::font(16, true), "-bg", BG_SIDEBAR, "-fg", TEXT_DARK, "-anchor",
                    "w"})
        .pack({"-fill", "x"});
    Widget::create(interp, "label", brand,
                   {"-text", "Kestrava Harita Modu Portalı", "-font", tk::font(8, true), "-bg", BG_SIDEBAR, "-fg",
                    ACCENT_AMBER_DARK, "-anchor", "w"})
        .pack({"-fill", "x"});

    Widget::create(interp, "frame", sidebar, {"-bg", BORDER_LIGHT, "-height", 1})
        .pack({"-fill", "x", "-padx", 16, "-pady", 6});

    nav_buttons.clear();
    menu_frame = Widget::create(interp, "frame", sidebar, {"-bg", BG_SIDEBAR, "-padx", 12, "-pady", 10});
    menu_frame.pack({"-fill", "x"});

    for (const NavigationEntry& entry : NAVIGATION_ENTRIES) {
        Widget button = Widget::create(
            interp, "button", menu_frame,
            {"-text", entry.label, "-font", tk::font(10, true), "-bg", BG_SIDEBAR, "-fg", TEXT_BODY,
             "-activebackground", ACCENT_AMBER_BG, "-activeforeground", ACCENT_AMBER_DARK, "-bd", 0, "-anchor", "w",
             "-padx", 16, "-pady", 11, "-cursor", HAND_CURSOR,
             // X11 draws the unfocused focus ring in this colour: keep it invisible
             "-highlightbackground", BG_SIDEBAR});
        // A pointer to a member function, called on this launcher when the button is pressed.
        auto operation = entry.open;
        button.on_command([this, operation](const tk::CommandArgs&) { (this->*operation)(); });
        button.pack({"-fill", "x", "-pady", 3});
        nav_buttons[entry.tab_id] = button;
    }
}

void VelmoraLauncher::setup_topbar() {
    top_title_lbl = Widget::create(interp, "label", top_bar,
                                   {"-text", "Kütüphanem", "-font", tk::font(13, true), "-bg", BG_SIDEBAR, "-fg",
                                    TEXT_DARK, "-padx", 24});
    top_title_lbl.pack({"-side", "left", "-fill", "y"});
}

// Recolours every button, so the previously active tab need not be remembered. An id that matches
// none leaves all of them unmarked.
void VelmoraLauncher::set_active_sidebar_tab(const std::string& tab_id) {
    for (const auto& [id, button] : nav_buttons) {
        if (id == tab_id)
            button.configure({"-bg", ACCENT_AMBER_BG, "-fg", ACCENT_AMBER_DARK});
        else
            button.configure({"-bg", BG_SIDEBAR, "-fg", TEXT_BODY});
    }
}

void VelmoraLauncher::clear_view() {
    // Raised before the parts are destroyed: a waiting slice compares its own copy with this
    // number and stops instead of drawing into the new content.
    ++render_serial_;
    content.clear();
}

void VelmoraLauncher::show_loading_line(const char* text) {
    Widget line = Widget::create(interp, "label", views_container,
                                 {"-text", text, "-font", tk::font(11), "-bg", BG_APP, "-fg", TEXT_MUTED});
    content.add(line, {Placement::Fill::none, 40, 40});
}

// An unknown tab_id leaves the marked tab and the title as they were, but the content is still
// cleared and the generation still grows. The returned number lets a caller tell later whether its
// view is still the latest one opened.
unsigned long long VelmoraLauncher::open_view(const char* tab_id) {
    for (const NavigationEntry& entry : NAVIGATION_ENTRIES) {
        if (std::string(entry.tab_id) != tab_id) continue;
        set_active_sidebar_tab(tab_id);
        top_title_lbl.configure({"-text", entry.title});
    }
    clear_view();
    return ++view_generation;
}

void VelmoraLauncher::draw_in_slices(std::size_t count, std::function<void(std::size_t)> draw) {
    struct Progress {
        std::size_t next = 0;
        std::size_t count;
        std::function<void(std::size_t)> draw;
    };
    // Shared, so that each later slice continues at the index where the one before it stopped.
    auto progress = std::make_shared<Progress>(Progress{0, count, std::move(draw)});
    auto slice = std::make_shared<std::function<void()>>();
    // Taken when drawing starts, so call this after clear_view; a clear that follows ends the
    // drawing. The function holds only a weak reference to itself, as a strong one would be a
    // cycle that never frees it. Between slices the scheduled callback owns it.
    const unsigned long long serial = render_serial_;
    *slice = [this, progress, serial, slice_ref = std::weak_ptr<std::function<void()>>(slice),
              alive = handoff]() {
        // The window is gone, or the content was cleared since: stop.
        if (!alive.alive() || serial != render_serial_) return;
        const auto start = std::chrono::steady_clock::now();
        // The clock is read after each draw, so a slice makes progress even when one item exceeds
        // the budget. With draws of 5 ms, a slice stops after the fourth (20 ms), and ten items
        // take slices of 4, 4 and 2. A count of zero draws and schedules nothing.
        while (progress->next < progress->count) {
            progress->draw(progress->next++);
            if (std::chrono::steady_clock::now() - start >= SLICE_BUDGET) break;
        }
        if (progress->next < progress->count)
            if (auto again = slice_ref.lock()) after_a_moment(interp, [again] { (*again)(); });
    };
    (*slice)();
}

}  // namespace velmora::ui
