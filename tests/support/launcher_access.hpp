// The one way tests, benchmarks and the screenshot program reach inside the
// main window: its frame's widgets, the content area, the state it shares
// with its views, the views themselves and the hook that opens the update
// dialog. A value holding the window; it reads, it adds nothing.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/app/main_window.hpp"
#include "ui/views/library_view.hpp"
#include "ui/views/news_view.hpp"
#include "ui/views/settings_view.hpp"
#include "ui/views/store_view.hpp"

namespace velmora::testing {

class LauncherTestAccess {
public:
    explicit LauncherTestAccess(ui::VelmoraLauncher& window) : w_(&window) {}

    ui::VelmoraLauncher& window() const { return *w_; }

    const ui::tk::Widget& root() const { return w_->root_; }
    const ui::tk::Widget& main_container() const { return w_->main_container_; }
    const ui::tk::Widget& sidebar() const { return w_->sidebar_; }
    const ui::tk::Widget& content_area() const { return w_->content_area_; }
    const ui::tk::Widget& top_bar() const { return w_->top_bar_; }
    const ui::tk::Widget& top_title_lbl() const { return w_->top_title_lbl_; }
    const ui::tk::Widget& menu_frame() const { return w_->menu_frame_; }
    const ui::tk::Widget& views_container() const { return w_->views_container_; }
    const std::map<std::string, ui::tk::Widget>& nav_buttons() const { return w_->nav_buttons_; }
    ui::ScrollingContent& content() const { return w_->content_; }

    ui::LauncherState& state() const { return w_->state_; }
    core::Settings& config() const { return w_->state_.config; }
    std::optional<std::string>& game_dir() const { return w_->state_.game_dir; }
    std::string& mods_dir() const { return w_->state_.mods_dir; }

    ui::LibraryView& library() const { return view<ui::LibraryView>("library"); }
    ui::StoreView& store() const { return view<ui::StoreView>("store"); }
    ui::NewsView& news() const { return view<ui::NewsView>("news"); }
    ui::SettingsView& settings() const { return view<ui::SettingsView>("settings"); }
    const nlohmann::json& user_library() const { return library().user_library(); }

    ui::VelmoraLauncher::UpdateOffer& open_update_dialog() const { return w_->open_update_dialog_; }

private:
    template <class ViewKind>
    ViewKind& view(const std::string& tab_id) const {
        for (std::size_t i = 0; i < w_->views_.size(); ++i)
            if (ui::NAVIGATION_ENTRIES[i].tab_id == tab_id) return dynamic_cast<ViewKind&>(*w_->views_[i]);
        throw std::logic_error("no view " + tab_id);
    }

    ui::VelmoraLauncher* w_;
};

}  // namespace velmora::testing
