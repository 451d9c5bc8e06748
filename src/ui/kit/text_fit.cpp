#include "ui/kit/text_fit.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "core/utf8.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/kit/theme.hpp"
#include "ui/tk/timer.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;
using tk::Widget;

constexpr int TOOLTIP_DELAY_MS = 500;
constexpr int TOOLTIP_WRAP = 420;
// More bytes than any line can show.
constexpr std::size_t MAX_BYTES_PER_LINE = 1200;

int measure(tk::Interp& interp, const Obj& font, const std::string& text) {
    if (text.empty()) return 0;
    return std::stoi(interp("font", "measure", font, "-displayof", ".", text).str());
}

// Byte offsets where characters begin, and the end.
std::vector<std::size_t> char_starts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); i += core::decode_utf8_at(text, i).length) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// The longest prefix of `text` (whole characters, at least one) no wider
// than `width`; its length in bytes.
std::size_t fitting_prefix(tk::Interp& interp, const Obj& font, const std::string& text, int width,
                           const std::string& suffix = {}) {
    const std::vector<std::size_t> starts = char_starts(text);
    std::size_t low = 0, high = starts.size() - 1;  // count of characters
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (measure(interp, font, text.substr(0, starts[mid]) + suffix) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return starts[low];
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The tooltips of one interpreter: the text per widget, and the one shown
// now. Its commands are created once and never freed, so no binding can
// reach a deleted command.
struct Tooltips {
    Obj enter_command, leave_command, destroy_command;
    std::map<std::string, std::string> texts;  // widget path -> full text
    std::string pending_widget;
    Timer timer;  // shows the pending widget's tooltip
    std::string window, shown_widget;  // the tooltip shown now, and whose it is
};
std::map<Tcl_Interp*, Tooltips>& tooltips() {
    static std::map<Tcl_Interp*, Tooltips> all;  // user-interface thread only
    return all;
}

void hide_tooltip(tk::Interp& interp, Tooltips& tips) {
    tips.timer.cancel();
    tips.pending_widget.clear();
    if (!tips.window.empty() && interp("winfo", "exists", tips.window).str() == "1") interp("destroy", tips.window);
    tips.window.clear();
    tips.shown_widget.clear();
}

void show_pending_tooltip(tk::Interp& interp, Tooltips& tips) {
    auto text = tips.texts.find(tips.pending_widget);
    if (text == tips.texts.end() || interp("winfo", "exists", tips.pending_widget).str() != "1") return;
    Widget tip = Widget::create(interp, "toplevel", Widget::root(interp), {"-bg", BORDER_COLOR, "-bd", 0});
    interp("wm", "overrideredirect", tip.path(), 1);
    Widget::create(interp, "label", tip,
                   {"-text", text->second, "-font", tk::font(9), "-bg", BG_CARD, "-fg", TEXT_DARK, "-justify", "left",
                    "-wraplength", px(TOOLTIP_WRAP), "-padx", px(8), "-pady", px(5)})
        .pack({"-padx", px(1), "-pady", px(1)});
    const int x = std::stoi(interp("winfo", "pointerx", ".").str()) + 12;
    const int y = std::stoi(interp("winfo", "pointery", ".").str()) + 18;
    // Appended, not "+" + std::string: GCC 12 at -O3 reports a false
    // overlapping-copy warning (-Wrestrict) for inserting into a temporary.
    std::string where = "+";
    where += std::to_string(x);
    where += "+";
    where += std::to_string(y);
    interp("wm", "geometry", tip.path(), where);
    tips.window = tip.path();
    tips.shown_widget = tips.pending_widget;
}

Tooltips& tooltips_of(tk::Interp& interp) {
    Tooltips& tips = tooltips()[interp.raw()];
    if (tips.enter_command.get()) return tips;
    tips.enter_command = interp.command([&interp](const tk::CommandArgs& args) {
        Tooltips& t = tooltips()[interp.raw()];
        hide_tooltip(interp, t);
        if (args.empty() || !t.texts.count(args[0].str())) return;
        t.pending_widget = args[0].str();
        t.timer = after_ms(interp, TOOLTIP_DELAY_MS,
                           [&interp] { show_pending_tooltip(interp, tooltips()[interp.raw()]); });
    });
    tips.leave_command = interp.command(
        [&interp](const tk::CommandArgs&) { hide_tooltip(interp, tooltips()[interp.raw()]); });
    // A widget destroyed under a still pointer sends no Leave: its tooltip
    // (shown or still waiting) goes with it.
    tips.destroy_command = interp.command([&interp](const tk::CommandArgs& args) {
        if (args.empty()) return;
        Tooltips& t = tooltips()[interp.raw()];
        const std::string widget = args[0].str();
        if (widget == t.pending_widget || widget == t.shown_widget) hide_tooltip(interp, t);
        t.texts.erase(widget);
    });
    return tips;
}

}  // namespace

std::string fit_lines(tk::Interp& interp, const Obj& font, const std::string& whole_text, int width,
                      int max_lines) {
    if (max_lines < 1) max_lines = 1;
    if (width < 1) width = 1;
    // No line holds more than a few hundred characters: a longer text is cut
    // before it is measured, so a megabyte of text costs no more than a page.
    const std::size_t limit = static_cast<std::size_t>(max_lines) * MAX_BYTES_PER_LINE;
    const bool truncated = whole_text.size() > limit;
    const std::string text =
        truncated ? whole_text.substr(0, char_starts(whole_text.substr(0, limit + 4)).rbegin()[1]) : whole_text;
    if (!truncated && text.find('\n') == std::string::npos && measure(interp, font, text) <= width) return text;

    std::vector<std::string> lines;
    const auto full = [&] { return lines.size() > static_cast<std::size_t>(max_lines); };
    for (const std::string& paragraph : split(text, '\n')) {
        std::string current;
        bool started = false;
        for (const std::string& word : split(paragraph, ' ')) {
            if (full()) break;
            const std::string candidate = started ? current + " " + word : word;
            if (measure(interp, font, candidate) <= width) {
                current = candidate;
                started = true;
                continue;
            }
            if (started) lines.push_back(current);
            // A word wider than the line is broken between characters.
            std::string rest = word;
            while (!full() && measure(interp, font, rest) > width) {
                const std::size_t cut = fitting_prefix(interp, font, rest, width);
                lines.push_back(rest.substr(0, cut));
                rest.erase(0, cut);
            }
            current = rest;
            started = true;
        }
        if (full()) break;
        lines.push_back(current);
    }
    const auto joined = [&] {
        std::string all;
        for (std::size_t i = 0; i < lines.size(); ++i) all += (i ? "\n" : "") + lines[i];
        return all;
    };
    if (!full() && !truncated) return joined();
    if (full()) lines.resize(static_cast<std::size_t>(max_lines));
    std::string& last = lines.back();
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (measure(interp, font, last + ELLIPSIS) > width) {
        last.erase(fitting_prefix(interp, font, last, width, ELLIPSIS));
        while (!last.empty() && last.back() == ' ') last.pop_back();
    }
    last += ELLIPSIS;
    return joined();
}

int wrapped_lines(tk::Interp& interp, const Obj& font, const std::string& text, int width) {
    const std::string lines = fit_lines(interp, font, text, width, 1 << 20);
    return 1 + static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}

std::string cut_to_lines(tk::Interp& interp, const Obj& font, const std::string& text, int width, int max_lines) {
    const auto fits = [&](const std::string& candidate) {
        const std::string lines = fit_lines(interp, font, candidate, width, max_lines + 1);
        return std::count(lines.begin(), lines.end(), '\n') < max_lines;
    };
    if (fits(text)) return text;
    const std::vector<std::size_t> starts = char_starts(text);
    std::size_t low = 0, high = starts.size() - 1;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(text.substr(0, starts[mid]) + ELLIPSIS))
            low = mid;
        else
            high = mid - 1;
    }
    return text.substr(0, starts[low]) + ELLIPSIS;
}

std::string fit_path(tk::Interp& interp, const Obj& font, const std::string& prefix, const std::string& path,
                     int width) {
    const std::string whole = prefix + path;
    if (measure(interp, font, whole) <= width) return whole;
    // A Linux path ("/home/deck/...") has slashes and no backslash.
    const char separator = path.find('\\') == std::string::npos && path.find('/') != std::string::npos ? '/' : '\\';
    const std::string sep(1, separator);
    const std::vector<std::string> parts = split(path, separator);
    // Head: the first two components ("E:" and the first folder); tail: as
    // many of the last ones as fit, at least the last.
    if (parts.size() > 3) {
        const std::string head = parts[0] + sep + parts[1] + sep + ELLIPSIS;
        std::string best;
        std::string tail;
        for (std::size_t i = parts.size() - 1; i >= 2; --i) {
            tail = sep + parts[i] + tail;
            const std::string candidate = prefix + head + tail;
            if (measure(interp, font, candidate) > width) break;
            best = candidate;
        }
        if (!best.empty()) return best;
    }
    // Not even that fits: keep the start and the end of the text itself,
    // as many characters as fit.
    const std::vector<std::size_t> starts = char_starts(path);
    const std::size_t chars = starts.size() - 1;
    const auto shortened = [&](std::size_t keep) {
        const std::size_t front = (keep + 1) / 2, back = keep / 2;
        return prefix + path.substr(0, starts[front]) + ELLIPSIS + path.substr(starts[chars - back]);
    };
    std::size_t low = 0, high = chars;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (measure(interp, font, shortened(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return shortened(low);
}

void fit_label(const Widget& label, const Obj& font, const std::string& text, int width, int max_lines) {
    // The label's border, padding and focus ring stand beside its text.
    tk::Interp& interp = label.interp();
    int insets = 0;
    for (const char* option : {"-borderwidth", "-padx", "-highlightthickness"})
        insets += std::stoi(interp("winfo", "pixels", label.path(), label.cget(option)).str());
    const std::string shown = fit_lines(interp, font, text, width - 2 * insets, max_lines);
    label.configure({"-text", shown});
    set_tooltip(label, shown == text ? std::string() : text);
}

void set_tooltip(const Widget& widget, const std::string& text) {
    tk::Interp& interp = widget.interp();
    Tooltips& tips = tooltips_of(interp);
    if (text.empty()) {
        if (tips.texts.erase(widget.path())) {
            interp("bind", widget.path(), "<Enter>", "");
            interp("bind", widget.path(), "<Leave>", "");
            interp("bind", widget.path(), "<Destroy>", "");
        }
        return;
    }
    // A widget leaves the table when it is destroyed (its <Destroy> binding).
    const bool bound = tips.texts.count(widget.path()) > 0;
    tips.texts[widget.path()] = text;
    if (bound) return;
    interp("bind", widget.path(), "<Enter>", Obj::list({tips.enter_command, "%W"}));
    interp("bind", widget.path(), "<Leave>", Obj::list({tips.leave_command}));
    interp("bind", widget.path(), "<Destroy>", Obj::list({tips.destroy_command, "%W"}));
}

std::string tooltip_text(const Widget& widget) {
    const auto all = tooltips().find(widget.interp().raw());
    if (all == tooltips().end()) return {};
    const auto text = all->second.texts.find(widget.path());
    return text == all->second.texts.end() ? std::string() : text->second;
}

int requested_width(const Widget& widget) {
    return std::stoi(widget.interp()("winfo", "reqwidth", widget.path()).str());
}

}  // namespace velmora::ui
