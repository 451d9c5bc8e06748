/*
 * Draws what a view shows when the server could not be reached: a banner dating the kept
 * information shown with it, or a card that stands in for the content. Both take a retry action
 * from the caller and hand it to the same button helper. The banner's sentence is built apart from
 * its widgets, from the time the information was received.
 */
#include "ui/views/offline_notice.hpp"

#include <ctime>
#include <utility>

#include "ui/kit/card.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {
namespace {

using tk::Widget;

// The banner's inner padding.
constexpr CardPadding BANNER{16, 10};

// Returned unpacked, because the banner and the card place it differently. `retry` must hold a
// function: calling an empty std::function throws at the press.
Widget retry_button(tk::Interp& interp, const Widget& parent, std::function<void()> retry) {
    Widget button = Widget::create(interp, "button", parent,
                                   {"-text", RETRY_LABEL, "-font", tk::font(9, true), "-bg", ACCENT_AMBER, "-fg",
                                    TEXT_DARK, "-activebackground", ACCENT_AMBER_DARK, "-bd", 0, "-padx", px(14),
                                    "-pady", px(6), "-cursor", HAND_CURSOR});
    button.on_command([retry = std::move(retry)](const tk::CommandArgs&) { retry(); });
    return button;
}

}  // namespace

// Takes seconds since the epoch and gives the local time, so 0 reads "01.01.1970 00:00" where the
// local zone is UTC. A time that cannot be converted gives "?".
std::string kept_time_text(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    // std::localtime's buffer is shared, and this runs on one thread only.
    const std::tm* local = std::localtime(&time);
    if (!local) return "?";
    char text[32];
    // A four-digit year makes 16 characters, well within the buffer. If the text did not fit, the
    // length would be 0 and the result empty.
    const std::size_t length = std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", local);
    return std::string(text, length);
}

std::string kept_banner_text(std::int64_t received_at) {
    return "⚠️  Sunucuya ulaşılamadı — " + kept_time_text(received_at) + " tarihli bilgiler gösteriliyor.";
}

void draw_kept_banner(const ViewArea& area, std::int64_t received_at, std::function<void()> retry) {
    tk::Interp& interp = area.interp();
    Widget banner = Widget::create(interp, "frame", area.canvas(),
                                   {"-bg", ACCENT_AMBER_BG, "-highlightthickness", px(1), "-highlightbackground",
                                    ACCENT_AMBER, "-highlightcolor", ACCENT_AMBER, "-padx", px(BANNER.x), "-pady",
                                    px(BANNER.y)});
    const std::string text = kept_banner_text(received_at);
    Widget line = Widget::create(interp, "label", banner,
                                 {"-text", text, "-font", tk::font(9, true), "-bg", ACCENT_AMBER_BG, "-fg", TEXT_DARK,
                                  "-justify", "left"});
    // The button is packed first: it keeps its size, the text wraps.
    Widget button = retry_button(interp, banner, std::move(retry));
    button.pack({"-side", "right"});
    line.pack({"-side", "left"});
    // The width the text cannot use: the button's own and a gap. With 500 inside the banner, a
    // button of 120 and a gap of 12, the text is fitted to 368.
    const int fixed = requested_width(button) + px(12);
    area.add(banner, {Placement::Fill::x, 0, 12}, [line, text, fixed](int width) {
        fit_label(line, tk::font(9, true), text, card_inner_width(width, BANNER) - fixed, 3);
    });
}

void draw_unreachable_card(const ViewArea& area, std::function<void()> retry) {
    tk::Interp& interp = area.interp();
    Widget card = create_card(interp, area.canvas(), EMPTY_LIBRARY_CARD);
    Widget::create(interp, "label", card,
                   {"-text", UNREACHABLE_TEXT, "-font", tk::font(15, true), "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-pady", tk::Obj::list({0, px(12)})});
    retry_button(interp, card, std::move(retry)).pack();
    // Added without a width callback, so this card's text is not fitted again when the width
    // changes.
    area.add(card, {Placement::Fill::both, 0, 0});
}

}  // namespace velmora::ui
