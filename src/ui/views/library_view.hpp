// The library view, the launcher's home: a header for the game with the
// folder in use and a large start button, then one card per mod in the
// user's library (fetched in the background each time the view opens), or
// one card saying the library is empty. When the backend cannot be reached,
// the library kept from the last good fetch is shown under a banner, or a
// card saying so under the header. Every start button starts The Bus and
// reports the outcome in a message box.
#pragma once

#include <cstddef>
#include <memory>

#include <nlohmann/json.hpp>

#include "ui/services/game_start.hpp"
#include "ui/tk/widget.hpp"
#include "ui/views/view.hpp"

namespace velmora::ui {

class ModCardStates;

class LibraryView final : public View {
public:
    using View::View;

    // Shows the loading line and fetches the library.
    void open() override;

    // The records of the last fetch that reached this view, in the order
    // the web API gave them; empty until then.
    const nlohmann::json& user_library() const { return user_library_; }
    void set_user_library(nlohmann::json records) { user_library_ = std::move(records); }

    // Clears the content area and draws the kept reply's banner when the
    // records are kept ones, the header, then the cards of user_library
    // (only those near the visible part have widgets) or the empty card.
    void render_library_items();
    // Starts the game in the background and reports the outcome; while a
    // start runs, the start buttons are busy and further presses do nothing.
    void handle_launch_game();
    const GameStart& game_start() const { return game_start_; }

private:
    void show_reply(launcher::ShownReply shown);
    // Builds the card of the list's record `index` (`mod`) in the content
    // area, with the state `states` keeps for it.
    Row create_mod_card(const nlohmann::json& mod, std::shared_ptr<ModCardStates> states, std::size_t index);
    void draw_header();
    void draw_empty_card();

    nlohmann::json user_library_ = nlohmann::json::array();
    GameStart game_start_{{host_.context, host_.state, host_.background, host_.dialog_parent}};
};

}  // namespace velmora::ui
