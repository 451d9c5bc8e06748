// The update dialog's widgets, built in the offered phase.
#include <algorithm>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "launcher/product.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/kit/keyboard.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"
#include "ui/update/update_dialog.hpp"
#include "ui/update/update_texts.hpp"

namespace velmora::ui {
namespace {

using namespace update_texts;
using tk::Obj;
using tk::Widget;

// Release notes longer than this many characters are cut.
constexpr std::size_t MAX_NOTES_CHARS = 20000;
// Lines of the notes box kept in sight when the dialog is sized to its widgets.
constexpr int NOTES_LINES_KEPT = 3;

// The notes as shown: trimmed, and cut after MAX_NOTES_CHARS characters
// with "…".
std::string shown_release_notes(const std::string& notes) {
    // The view points into the caller's string, so it must not outlive it; both returns copy the
    // characters out. Trimming comes before counting, so blank space around the notes uses up none
    // of the limit.
    const std::string_view text = core::strip_whitespace(notes);
    std::size_t chars = 0, pos = 0;
    // Advances by whole decoded characters while pos counts bytes, so the cut falls between two
    // characters and not inside a multi-byte one.
    while (pos < text.size() && chars < MAX_NOTES_CHARS) {
        pos += core::decode_utf8_at(text, pos).length;
        ++chars;
    }
    // Notes of exactly 20000 characters end with pos at the end of the text and come back whole,
    // without the ellipsis. With 20001, the loop stops one character early and the first 20000 are
    // kept.
    if (pos >= text.size()) return std::string(text);
    return std::string(text.substr(0, pos)) + ELLIPSIS;
}

// The size half of a Tk geometry string: 540 and 510 give "540x510". place_over_parent appends the
// position to it.
std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// A label packed as given.
void label(tk::Interp& interp, const Widget& parent, const tk::Options& options, const tk::Options& packing) {
    // The caller gets no handle back, so this suits labels whose text stays as built. Labels that
    // change later, such as status_lbl, are created directly and kept in members.
    Widget::create(interp, "label", parent, options).pack(packing);
}

}  // namespace

// The order matters: the widgets are children of the window, the progress area and the buttons are
// packed relative to frames that must already be packed, and fit_to_content measures notes_text
// and update_btn, so it comes after everything is built.
void LauncherUpdateModal::create_modal() {
    build_window();
    Widget container = Widget::create(host_.interp, "frame", modal, {"-bg", BG_CARD, "-padx", px(28), "-pady", px(24)});
    container.pack({"-fill", "both", "-expand", 1});
    Widget header_frame = Widget::create(host_.interp, "frame", container, {"-bg", BG_CARD});
    header_frame.pack({"-fill", "x", "-pady", Obj::list({0, px(12)})});
    build_header(header_frame);
    build_notes(container);
    // Packed from the bottom, ahead of the notes: when room runs short, the
    // notes box shrinks, never the progress area or the buttons.
    if (!page_only_) {
        // The header serves as the anchor: the progress area goes in front of it in the packing
        // order although it is created later.
        build_progress(container, header_frame);
        build_error_banner(container);
    }
    // The page-only dialog has no progress area, so its buttons anchor on the header instead. The
    // full dialog ends up packed as buttons, progress area, header, notes heading, notes; the
    // packer hands out room in that order.
    build_buttons(container, page_only_ ? header_frame : progress_container);
    // Runs before the measuring, because the button text it leaves in place is what fit_to_content
    // saves and puts back.
    apply(Phase::offered);
    fit_to_content();
    // The keyboard starts on the main button (Enter starts the update).
    host_.interp("focus", update_btn.path());
}

void LauncherUpdateModal::build_window() {
    tk::Interp& interp = host_.interp;
    enable_keyboard_use(interp);
    modal = Widget::create(interp, "toplevel", parent, {"-bg", BG_CARD});
    interp("wm", "title", modal.path(), WINDOW_TITLE);
    // A first size, so the window does not start from the one its widgets ask for. fit_to_content
    // may enlarge it later.
    interp("wm", "geometry", modal.path(), size_text(px(DIALOG_WIDTH), px(DIALOG_HEIGHT)));
    // Stops the user from resizing. Geometry set by the program still takes effect, which
    // fit_to_content depends on.
    interp("wm", "resizable", modal.path(), 0, 0);
    interp("wm", "transient", modal.path(), parent.path());
    // While the grab is held, the launcher's other windows get no pointer input. It ends when this
    // window is destroyed.
    interp("grab", "set", modal.path());
    place_over_parent(px(DIALOG_WIDTH), px(DIALOG_HEIGHT));
    // The close button. Its command holds the dialog and is freed with the window.
    Obj close = interp.command(guarded(&LauncherUpdateModal::on_close_requested, true), modal.path());
    // Tk evaluates the handler as a script, so the command name is wrapped in a one-element list,
    // which keeps it a single word whatever characters it holds.
    interp("wm", "protocol", modal.path(), "WM_DELETE_WINDOW", Obj::list({close}));
    // Escape is the close button, question included.
    interp("bind", modal.path(), "<Escape>", Obj::list({close}));
}

// Centred over the parent; a parent smaller than the dialog shares its
// top-left corner.
void LauncherUpdateModal::place_over_parent(int width, int height) {
    tk::Interp& interp = host_.interp;
    // Lets pending layout work finish first; otherwise winfo could report sizes from before the
    // last change.
    interp("update", "idletasks");
    const auto read = [&](const char* what) { return std::stoi(interp("winfo", what, parent.path()).str()); };
    // With the parent at 100 and 1000 wide, a 540 wide dialog starts at 100 + 230 = 330. With a
    // parent 400 wide, the difference is negative, max turns it into 0 and the dialog starts at
    // 100.
    const int x = read("rootx") + std::max(0, (read("width") - width) / 2);
    const int y = read("rooty") + std::max(0, (read("height") - height) / 2);
    // The plus sign is written even before a negative coordinate. Tk reads "+-5" as five pixels
    // beyond the left or top screen edge, which can happen with several monitors.
    interp("wm", "geometry", modal.path(),
           size_text(width, height) + "+" + std::to_string(x) + "+" + std::to_string(y));
}

// The window cannot be resized by the user, and the main button's text changes while the dialog is
// open. So the window is made wide enough here for the widest of those texts, and tall enough for
// its widgets less the part of the notes box that may shrink. It grows when needed and does not go
// below the usual size.
void LauncherUpdateModal::fit_to_content() {
    tk::Interp& interp = host_.interp;
    // Tk recomputes requested sizes when idle, so the pending work is run before the value is
    // read. Without that, a text set just before would not count yet.
    const auto requested = [&](const Widget& w, const char* what) {
        interp("update", "idletasks");
        return std::stoi(interp("winfo", what, w.path()).str());
    };
    // Kept because the loop below overwrites the button's text with each candidate.
    const std::string shown = update_btn.cget("-text");
    const int usual_width = px(DIALOG_WIDTH), usual_height = px(DIALOG_HEIGHT);
    int width = usual_width;
    // The list must hold the texts the main button can take in this mode. A longer one missing
    // here could be clipped later.
    const std::vector<const char*> texts =
        page_only_ ? std::vector<const char*>{DOWNLOAD_PAGE_BUTTON_TEXT}
                   : std::vector<const char*>{UPDATE_BUTTON_TEXT, DOWNLOADING_BUTTON_TEXT, RESTARTING_BUTTON_TEXT,
                                              RETRY_BUTTON_TEXT};
    for (const char* text : texts) {
        update_btn.configure({"-text", text});
        // Measures the whole window and not just the button, so the neighbouring buttons and the
        // padding are included. The requested size comes from the widgets and is not limited by
        // the geometry already set.
        width = std::max(width, requested(modal, "reqwidth"));
    }
    update_btn.configure({"-text", shown});
    // The box height in text lines as configured, 5 in build_notes, not the number of lines in the
    // notes.
    const int notes_lines = std::stoi(notes_text.cget("-height"));
    const int notes_height = requested(notes_text, "reqheight");
    // The height the notes box can give up while keeping three lines. With 5 lines asking for 80
    // pixels, 80 * 2 / 5 = 32 may go. Multiplying first avoids losing precision in the integer
    // division, and the lower bound of 1 rules out dividing by zero.
    const int spare_notes = notes_height * std::max(0, notes_lines - NOTES_LINES_KEPT) / std::max(1, notes_lines);
    const int height = std::max(usual_height, requested(modal, "reqheight") - spare_notes);
    const int now_width = std::stoi(interp("winfo", "width", modal.path()).str());
    const int now_height = std::stoi(interp("winfo", "height", modal.path()).str());
    // Leaves the window alone unless it must grow past both its present and its usual size. When
    // one side grows, the other keeps at least its present length, and the window is centred again
    // for the new size.
    if (width > std::max(now_width, usual_width) || height > std::max(now_height, usual_height))
        place_over_parent(std::max(width, now_width), std::max(height, now_height));
}

void LauncherUpdateModal::build_header(const Widget& header) {
    tk::Interp& interp = host_.interp;
    Widget title_row = Widget::create(interp, "frame", header, {"-bg", BG_CARD});
    title_row.pack({"-fill", "x"});
    label(interp, title_row, {"-text", HEADING_TEXT, "-font", tk::font(14, true), "-bg", BG_CARD, "-fg", TEXT_DARK},
          {"-side", "left"});
    // Packed on the right of the title row, so the heading on the left keeps its place whether or
    // not the badge is there.
    if (is_mandatory)
        label(interp, title_row,
              {"-text", MANDATORY_BADGE_TEXT, "-font", tk::font(8, true), "-bg", ACCENT_RED_BG, "-fg", ACCENT_RED,
               "-padx", px(8), "-pady", px(2)},
              {"-side", "right"});
    // The container's padding of 28 on both sides leaves 540 - 56 = 484 layout pixels, so a wrap
    // at 480 stays inside the column.
    label(interp, header,
          {"-text", DESCRIPTION_TEXT, "-font", tk::font(9), "-bg", BG_CARD, "-fg", TEXT_MUTED, "-wraplength", px(480),
           "-justify", "left"},
          {"-anchor", "w", "-pady", Obj::list({px(4), px(8)})});
    // Packed after the description in the same frame, so it comes below it.
    build_version_box(header);
}

void LauncherUpdateModal::build_version_box(const Widget& header) {
    tk::Interp& interp = host_.interp;
    Widget badge_box = Widget::create(interp, "frame", header,
                                      {"-bg", BG_FIELD, "-bd", px(1), "-relief", "solid", "-highlightbackground",
                                       BORDER_COLOR, "-padx", px(12), "-pady", px(5)});
    badge_box.pack({"-anchor", "w"});
    label(interp, badge_box,
          {"-text", "Mevcut: " + current_version, "-font", tk::font(8, true), "-bg", BG_FIELD, "-fg", TEXT_MUTED},
          {"-side", "left"});
    label(interp, badge_box, {"-text", " ➔ ", "-font", tk::font(9, true), "-bg", BG_FIELD, "-fg", TEXT_LIGHT},
          {"-side", "left", "-padx", px(4)});
    // The new version has its own background inside the box, which sets it apart from the current
    // one on the left.
    label(interp, badge_box,
          {"-text", "Yeni: " + new_version, "-font", tk::font(8, true), "-bg", ACCENT_GREEN_BG, "-fg",
           ACCENT_GREEN_DARK, "-padx", px(6), "-pady", px(1)},
          {"-side", "left"});
}

// The frame made here takes the room left over by the other parts, since it is the one packed into
// the container with expand.
void LauncherUpdateModal::build_notes(const Widget& container) {
    tk::Interp& interp = host_.interp;
    label(interp, container,
          {"-text", NOTES_HEADING_TEXT, "-font", tk::font(9, true), "-bg", BG_CARD, "-fg", TEXT_BODY},
          {"-anchor", "w", "-pady", Obj::list({px(10), px(4)})});
    Widget notes_frame = Widget::create(interp, "frame", container,
                                        {"-bg", BG_FIELD, "-bd", px(1), "-relief", "solid", "-highlightbackground",
                                         BORDER_COLOR, "-padx", px(10), "-pady", px(8)});
    notes_frame.pack({"-fill", "both", "-expand", 1});
    // The keyboard reaches the notes themselves (read-only, they scroll with
    // the arrow and paging keys), not their scrollbar.
    Widget scrollbar =
        Widget::create(interp, "scrollbar", notes_frame, {"-orient", "vertical", "-bd", 0, "-takefocus", 0});
    // Packed before the text box, so it keeps its width when the row is narrow.
    scrollbar.pack({"-side", "right", "-fill", "y"});
    notes_text = Widget::create(interp, "text", notes_frame,
                                {"-font", tk::font(9), "-bg", BG_FIELD, "-fg", TEXT_BODY, "-bd", 0,
                                 "-highlightthickness", 0, "-takefocus", 1, "-wrap", "word", "-width", 1, "-height", 5, "-yscrollcommand",
                                 Obj::list({scrollbar.path(), "set"})});
    // The scrollbar and the text box refer to each other: the text reports its position to the
    // scrollbar, which in turn moves the text. The text's path exists only now, so this half is
    // set afterwards.
    scrollbar.configure({"-command", Obj::list({notes_text.path(), "yview"})});
    // Server text: one argument of its own, never part of a script; a huge
    // one is cut, so the text box stays quick.
    interp(notes_text.path(), "insert", "1.0", shown_release_notes(release_notes));
    // Must follow the insert, because a disabled text widget ignores insertions, from the program
    // too.
    notes_text.configure({"-state", "disabled"});
    // As wide as the dialog makes it (it asks for one column only).
    notes_text.pack({"-side", "left", "-fill", "both", "-expand", 1});
}

// The parameter "before" is the already packed widget that this area goes in front of in the
// packing order.
void LauncherUpdateModal::build_progress(const Widget& container, const Widget& before) {
    tk::Interp& interp = host_.interp;
    progress_container = Widget::create(interp, "frame", container, {"-bg", BG_CARD, "-pady", px(10)});
    progress_container.pack({"-fill", "x", "-side", "bottom", "-before", before.path()});
    // Created without text or text colour; create_modal calls apply once the widgets exist.
    status_lbl = Widget::create(interp, "label", progress_container, {"-font", tk::font(8, true), "-bg", BG_CARD});
    status_lbl.pack({"-anchor", "w", "-pady", Obj::list({0, px(4)})});
    // Constructed in place here because it needs its parent frame. In page-only mode this method
    // is not called, so the bar stays unset there.
    progress_bar.emplace(interp, progress_container, px(480), px(9), PROGRESS_TRACK, ACCENT_AMBER);
    progress_bar->pack({"-fill", "x"});
    metrics_frame = Widget::create(interp, "frame", progress_container, {"-bg", BG_CARD});
    metrics_frame.pack({"-fill", "x", "-pady", Obj::list({px(4), 0})});
    bytes_lbl = Widget::create(interp, "label", metrics_frame,
                               {"-text", "0.0 MB (%0)", "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED});
    bytes_lbl.pack({"-side", "left"});
    speed_lbl = Widget::create(interp, "label", metrics_frame,
                               {"-text", "", "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED});
    speed_lbl.pack({"-side", "right"});
}

// Shown by the failed phase only.
void LauncherUpdateModal::build_error_banner(const Widget& container) {
    // Created but not packed, so it takes up no room in the window until it is shown. The label
    // inside is packed already and appears together with it.
    error_banner = Widget::create(host_.interp, "frame", container,
                                  {"-bg", ACCENT_RED_BG, "-bd", px(1), "-relief", "solid", "-highlightbackground",
                                   ERROR_BORDER, "-padx", px(10), "-pady", px(6)});
    error_lbl = Widget::create(host_.interp, "label", error_banner,
                               {"-text", "", "-font", tk::font(8, true), "-bg", ACCENT_RED_BG, "-fg", ACCENT_RED,
                                "-wraplength", px(ERROR_WRAP), "-justify", "left"});
    error_lbl.pack({"-anchor", "w"});
}

void LauncherUpdateModal::build_buttons(const Widget& container, const Widget& before) {
    tk::Interp& interp = host_.interp;
    // First in the packing order, so the buttons always get their room.
    btn_row = Widget::create(interp, "frame", container, {"-bg", BG_CARD, "-pady", px(6)});
    // Packed from the bottom and ahead of "before", so the row lies at the lower edge, under the
    // progress area.
    btn_row.pack({"-fill", "x", "-side", "bottom", "-before", before.path()});
    // The page-only row has its own two buttons, so nothing below applies to it.
    if (page_only_) {
        build_page_buttons();
        return;
    }
    secondary_btn = Widget::create(interp, "button", btn_row,
                                   {"-text", MANUAL_BUTTON_TEXT, "-font", tk::font(9, true), "-bg", BG_QUIET_BUTTON,
                                    "-fg", TEXT_BODY, "-activebackground", BG_QUIET_BUTTON_ACTIVE, "-bd", 0, "-padx",
                                    px(14), "-pady", px(9), "-cursor", HAND_CURSOR});
    // Captures the address by value and the dialogs service by reference, not the dialog itself.
    // The service must therefore outlive the button.
    secondary_btn.on_command([&dialogs = host_.context.dialogs,
                              address = launcher::download_page_address(host_.context.backend.api_base_url)](const tk::CommandArgs&) {
        dialogs.open_url(address);
    });
    secondary_btn.pack({"-side", "left"});
    // For a mandatory update cancel_btn is left unset, so code using it must allow for that.
    if (!is_mandatory) {
        cancel_btn = Widget::create(interp, "button", btn_row,
                                    {"-text", LATER_BUTTON_TEXT, "-font", tk::font(9), "-bg", BG_CARD, "-fg",
                                     TEXT_MUTED, "-activebackground", BG_CARD_HOVER, "-bd", 0, "-padx", px(12), "-pady",
                                     px(9), "-cursor", HAND_CURSOR});
        // Closes without asking; a running download stops.
        cancel_btn.on_command(guarded(&LauncherUpdateModal::postpone));
        cancel_btn.pack({"-side", "left", "-padx", Obj::list({px(6), 0})});
    }
    // The text and the normal colours are left out here; apply runs before the dialog is measured.
    update_btn = Widget::create(interp, "button", btn_row,
                                {"-font", tk::font(9, true), "-activebackground", ACCENT_AMBER_DARK,
                                 "-activeforeground", TEXT_ON_ACCENT, "-bd", 0, "-padx", px(18), "-pady", px(9),
                                 "-cursor", HAND_CURSOR});
    update_btn.on_command(guarded(&LauncherUpdateModal::start_download));
    update_btn.pack({"-side", "right"});
}

// The download-page offer: "Daha Sonra" whatever the kind of version (the
// launcher runs on), and the main button that opens the page.
void LauncherUpdateModal::build_page_buttons() {
    // Sets the same btn_row, cancel_btn and update_btn members as the full dialog, so create_modal
    // can measure and focus the main button in both modes.
    tk::Interp& interp = host_.interp;
    cancel_btn = Widget::create(interp, "button", btn_row,
                                {"-text", LATER_BUTTON_TEXT, "-font", tk::font(9), "-bg", BG_CARD, "-fg", TEXT_MUTED,
                                 "-activebackground", BG_CARD_HOVER, "-bd", 0, "-padx", px(12), "-pady", px(9),
                                 "-cursor", HAND_CURSOR});
    cancel_btn.on_command(guarded(&LauncherUpdateModal::postpone));
    cancel_btn.pack({"-side", "left"});
    update_btn = Widget::create(interp, "button", btn_row,
                                {"-text", DOWNLOAD_PAGE_BUTTON_TEXT, "-font", tk::font(9, true), "-bg", ACCENT_AMBER,
                                 "-fg", TEXT_DARK, "-activebackground", ACCENT_AMBER_DARK, "-activeforeground",
                                 TEXT_ON_ACCENT, "-bd", 0, "-padx", px(18), "-pady", px(9), "-cursor", HAND_CURSOR});
    update_btn.on_command(guarded(&LauncherUpdateModal::open_download_page));
    update_btn.pack({"-side", "right"});
}

}  // namespace velmora::ui
