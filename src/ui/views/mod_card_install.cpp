// The card's install work: the widgets that show it (made while shown,
// destroyed when not) and the presses that start, cancel or ask for it.
#include <functional>
#include <string>
#include <vector>

#include "mods/install_texts.hpp"
#include "mods/list_signature.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/kit/theme.hpp"
#include "ui/views/mod_card.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;
using tk::Widget;
using Action = mods::CardState::Action;

// The install and cancel buttons' inner padding (as the start button's),
// the small remove button's, and the progress row: its bar's length and the
// room above it.
constexpr int INSTALL_BUTTON_PADX = 16;
// Like the other sizes here, this is an unscaled length: each use passes through px().
// PROGRESS_STEPS is the exception, being a count of steps and not a length.
constexpr int INSTALL_BUTTON_PADY = 8;
constexpr int SMALL_BUTTON_PADX = 8;
constexpr int SMALL_BUTTON_PADY = 4;
constexpr int PROGRESS_BAR_LENGTH = 220;
constexpr int PROGRESS_ROW_PADY = 6;
constexpr int PROGRESS_STEPS = 1000;  // the bar's maximum

// Makes the widget when it is wanted and not there, destroys it when it is
// there and not wanted.
void keep(Widget& widget, bool wanted, const std::function<Widget()>& make) {
    // A handle can outlast its widget, so both tests are needed: an empty handle fails valid() and
    // exists() is not asked of it. A widget already there is left untouched, so callers must set
    // any text that may have changed.
    const bool there = widget.valid() && widget.exists();
    if (wanted && !there) {
        widget = make();
    } else if (!wanted && there) {
        widget.destroy();
        // The handle is emptied along with the widget, so the next call starts from the "not
        // there" state.
        widget = Widget();
    }
}

}  // namespace

// The button is made but not packed; show_offer() calls pack_buttons() once the whole set is
// settled. The command holds a shared pointer to the card, so the card stays alive as long as the
// command does. shared_from_this() needs a card already owned by a shared_ptr, so this cannot be
// called from the constructor.
Widget ModCard::make_install_button() {
    Widget button = Widget::create(host_.interp, "button", buttons_,
                                   {"-text", offer_.card.action_label, "-font", tk::font(9, true), "-bg", ACCENT_BLUE,
                                    "-fg", TEXT_ON_ACCENT, "-activebackground", ACCENT_BLUE, "-bd", 0, "-padx",
                                    px(INSTALL_BUTTON_PADX), "-pady", px(INSTALL_BUTTON_PADY), "-cursor", HAND_CURSOR});
    button.on_command([self = shared_from_this()](const tk::CommandArgs&) { self->start_install(); });
    return button;
}

Widget ModCard::make_cancel_button() {
    Widget button = Widget::create(host_.interp, "button", buttons_,
                                   {"-text", mods::CANCEL_BUTTON_TEXT, "-font", tk::font(9, true), "-bg",
                                    BG_QUIET_BUTTON, "-fg", TEXT_BODY, "-activebackground", BG_QUIET_BUTTON_ACTIVE,
                                    "-bd", 0, "-padx", px(INSTALL_BUTTON_PADX), "-pady", px(INSTALL_BUTTON_PADY), "-cursor",
                                    HAND_CURSOR});
    button.on_command([self = shared_from_this()](const tk::CommandArgs&) { self->cancel_install(); });
    return button;
}

Widget ModCard::make_remove_button() {
    Widget button = Widget::create(host_.interp, "button", buttons_,
                                   {"-text", mods::REMOVE_BUTTON_TEXT, "-font", tk::font(8), "-bg", BG_CARD, "-fg",
                                    ACCENT_RED, "-activebackground", ACCENT_RED_BG, "-bd", 0, "-padx",
                                    px(SMALL_BUTTON_PADX), "-pady", px(SMALL_BUTTON_PADY), "-cursor", HAND_CURSOR});
    button.on_command([self = shared_from_this()](const tk::CommandArgs&) { self->start_remove(); });
    return button;
}

// Sets progress_bar_ and progress_lbl_ as a side effect. Both are children of the row and go when
// it is destroyed, yet their handles are not emptied; show_offer() therefore uses them only while
// work runs, after the row has been ensured.
Widget ModCard::make_progress_row() {
    tk::Interp& interp = host_.interp;
    Widget row = Widget::create(interp, "frame", texts_, {"-bg", BG_CARD});
    progress_bar_ = Widget::create(interp, "ttk::progressbar", row,
                                   {"-mode", "determinate", "-maximum", PROGRESS_STEPS, "-length",
                                    px(PROGRESS_BAR_LENGTH)});
    progress_bar_.pack({"-side", "left"});
    progress_lbl_ = Widget::create(interp, "label", row,
                                   {"-text", "", "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED});
    // The two-element list pads the left side only, parting the text from the bar.
    progress_lbl_.pack({"-side", "left", "-padx", Obj::list({px(PROGRESS_ROW_PADY), 0})});
    row.pack({"-anchor", "w", "-pady", Obj::list({px(PROGRESS_ROW_PADY), 0})});
    return row;
}

void ModCard::refresh() {
    // A notification may arrive after the card's widgets are gone; stopping here keeps
    // show_offer() from configuring destroyed labels.
    if (!installer_ || !card_.exists()) return;
    // While work runs the disk is in the worker's hands: it is read again
    // once the work is over.
    if (!installer_->work(id_)) offer_ = installer_->offer(install_members_, host_.state.mods_dir);
    // Called during work too: the offer is then the last one read, but the progress still has to
    // be redrawn.
    show_offer();
}

// Brings the widgets in line with offer_ and the running work, and can be called repeatedly. While
// work runs, cancel is the only one of the three buttons left; otherwise install and remove appear
// as the offer allows.
void ModCard::show_offer() {
    const ModInstaller::Work* work = installer_ ? installer_->work(id_) : nullptr;
    const mods::CardState& offered = offer_.card;
    const bool offers_action = offered.action == Action::install || offered.action == Action::update;
    keep(remove_btn_, !work && offered.offers_remove, [this] { return make_remove_button(); });
    keep(install_btn_, !work && offers_action, [this] { return make_install_button(); });
    keep(cancel_btn_, work != nullptr, [this] { return make_cancel_button(); });
    // keep() does not rebuild an existing button, so one made for an install would still carry
    // that label after the offer turned into an update.
    if (shown(install_btn_)) install_btn_.configure({"-text", offered.action_label});
    pack_buttons();
    version_lbl_.configure({"-text", offered.version_tag.empty() ? "Sürüm: " + version_ : offered.version_tag});
    // Made with an empty text, because the note is set below for new and existing labels alike.
    keep(partial_lbl_, !work && !offered.partial_note.empty(), [this] {
        Widget label = Widget::create(host_.interp, "label", meta_,
                                      {"-text", "", "-font", tk::font(8), "-bg", BG_CARD, "-fg", ACCENT_AMBER_DARK});
        label.pack({"-side", "left"});
        return label;
    });
    if (shown(partial_lbl_)) partial_lbl_.configure({"-text", offered.partial_note});
    // This must come before the bar is configured: on the first pass of a piece of work it is what
    // creates progress_bar_ and progress_lbl_.
    keep(progress_row_, work != nullptr, [this] { return make_progress_row(); });
    if (work) {
        // The fraction is scaled to the bar's maximum and truncated: 0.5 gives 500, 0.3337 gives
        // 333.
        progress_bar_.configure({"-value", static_cast<int>(work->fraction * PROGRESS_STEPS)});
        progress_lbl_.configure({"-text", work->text});
    }
    // The phase is looked up by index_, whereas the work above is looked up by id_. A card with no
    // entry counts as ready at 0 percent.
    const ModCardState* state = states_->find(index_);
    apply(state ? state->phase() : ModCardState::Phase::ready, state ? state->percent() : 0);
    // The texts and buttons may have changed size, so the card is fitted again at its last width.
    // A width_ of 0 leaves nothing to fit to.
    if (width_ > 0) fit(width_);
}

// Checks again at the press what show_offer() checked when drawing, so a card with work under way
// or nothing to install submits nothing.
void ModCard::start_install() {
    if (!installer_ || installer_->work(id_)) return;
    const Action action = offer_.card.action;
    if (action != Action::install && action != Action::update) return;
    installer_->submit(host_.state.mods_dir, action == Action::update ? ModWork::update : ModWork::install,
                       install_members_);
}

void ModCard::start_remove() {
    // The record is dereferenced below for its file count, so an offer without one must stop here.
    if (!installer_ || installer_->work(id_) || !offer_.recorded) return;
    const mods::InstallNotice question = mods::remove_question(title_, offer_.recorded->files.size());
    if (!host_.context.dialogs.ask_yes_no(question.title, question.message, host_.dialog_parent)) return;
    installer_->submit(host_.state.mods_dir, ModWork::remove, install_members_);
}

void ModCard::cancel_install() {
    if (installer_) installer_->cancel(id_);
}

// Returns an empty callback when there is no installer or the card offers no action. Otherwise the
// callback carries its own copies of the folder, members and dialog parent and does not hold the
// card; the dialogs are held by reference and must outlive it.
ModCardState::Damaged ModCard::repair_action() const {
    if (!installer_ || offer_.card.action == Action::none) return {};
    return [installer = installer_, mods_dir = host_.state.mods_dir, members = install_members_,
            &dialogs = host_.context.dialogs, parent = host_.dialog_parent](const std::vector<std::string>& paths) {
        if (paths.empty()) return;
        // The question names only how many files are affected, while the paths go to the
        // installer: three damaged files ask about 3 and submit those three.
        const mods::InstallNotice question = mods::repair_question(paths.size());
        if (!dialogs.ask_yes_no(question.title, question.message, parent)) return;
        installer->submit(mods_dir, ModWork::repair, members, paths);
    };
}

}  // namespace velmora::ui
