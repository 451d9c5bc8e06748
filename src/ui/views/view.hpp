// One of the main window's four views. The window marks the view's sidebar
// entry, sets its title and clears the content area; then the view draws
// into that area (`open`). A view owns what it shows and fetches: its
// records, and the token whose rounds its background work belongs to. The
// window keeps every view for its own lifetime and tells the one it leaves
// (`leave`), which aborts that view's transfer still running and drops its
// result. A view runs one fetch at a time: opening it again aborts the
// fetch it started before, and the new one waits until that one has ended.
// A failed fetch shows the reply kept from an earlier one under a banner, or
// a card saying the backend could not be reached, each with a retry button.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/tk/background.hpp"
#include "ui/services/launcher_context.hpp"
#include "ui/tk/one_at_a_time.hpp"
#include "launcher/backend/shown_reply.hpp"
#include "ui/views/offline_notice.hpp"
#include "ui/views/view_area.hpp"

namespace velmora::ui {

// What the window lends its views; it outlives them.
struct ViewHost {
    const LauncherContext& context;
    LauncherState& state;
    ViewArea& area;
    const Background& background;
    std::string dialog_parent;          // the window message boxes belong to
    // Writes state.config to the settings file; why it failed, or none.
    std::function<std::optional<std::string>()> save_config;
};

class View {
public:
    explicit View(ViewHost host) : host_(std::move(host)) {}
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Draws into the cleared content area, or shows a loading line and
    // starts the fetch whose result it draws.
    virtual void open() = 0;
    // Another view takes the area, or the window closes: this view's
    // transfer is aborted and its result dropped.
    void leave() { openings_.renew(); }
    // A fetch of this view is under way (waiting ones aside).
    bool fetching() const { return fetches_.busy(); }

protected:
    // Shows `loading_text` and runs `work` in the background, once the
    // view's previous fetch has ended; `work` gets the opening's
    // cancellation flag, to pass on as its transfer's abort flag. Its result
    // reaches `render` while this opening is the view shown. A failure that
    // escapes `work` is written as `failure_prefix` and its text.
    template <class Work, class Render>
    void fetch(const char* loading_text, const char* failure_prefix, Work work, Render render) {
        host_.area.show_loading(loading_text);
        host_.background.run(
            openings_.renew(), failure_prefix,
            [fetches = fetches_, work = std::move(work)](const CancelFlag& cancel) mutable {
                const OneAtATime::Turn turn = fetches.wait_turn(cancel);
                // Left before its turn came: nothing is asked, nothing drawn.
                if (!turn) return decltype(work(cancel)){};
                return work(cancel);
            },
            std::move(render));
    }

    tk::Interp& interp() const { return host_.area.interp(); }

    // Where this view's reply of `kind` is kept, for the fetch's worker.
    launcher::KeptPlace kept_place(launcher::KeptKind kind) const {
        const LauncherContext& context = host_.context;
        return {context.platform, launcher::kept_reply_path(context.platform.path_style(), context.config_file, kind),
                kind, context.out};
    }
    // Remembers whether the records about to be drawn are kept ones, and
    // from when.
    void note_source(const launcher::ShownReply& shown) {
        kept_at_ = shown.source == launcher::ShownReply::Source::kept ? std::optional(shown.received_at)
                                                                      : std::nullopt;
    }
    // The banner over kept records; nothing over live ones.
    void draw_kept_banner_if_kept() {
        if (kept_at_) draw_kept_banner(host_.area, *kept_at_, [this] { retry(); });
    }
    void draw_unreachable() {
        draw_unreachable_card(host_.area, [this] { retry(); });
    }
    // Fetches again, as opening the view does.
    void retry() {
        host_.area.clear();
        open();
    }

    ViewHost host_;
    // Lives as long as the view: work whose outcome is shown whichever view
    // is open by then (the game start, the cache clean-up).
    Liveness lifetime_;
    // When the records shown arrived, if they are kept ones.
    std::optional<std::int64_t> kept_at_;

private:
    // A round per opening; its flag aborts the opening's transfer.
    Liveness openings_;
    OneAtATime fetches_;
};

}  // namespace velmora::ui
