// The library view, the launcher's home: a header for the game with the
// folder in use and a large start button, then one card per mod in the
// user's library (fetched in the background each time the view opens), or
// one card saying the library is empty. Every start button starts The Bus
// and reports the outcome in a message box.
#pragma once

#include <cstddef>
#include <memory>

#include <nlohmann/json.hpp>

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

    // Clears the content area and draws the header, then the cards of
    // user_library (only those near the visible part have widgets) or the
    // empty card.
    void render_library_items();
    // Starts the game in the background and reports the outcome.
    void handle_launch_game();

private:
    // Builds the card of the list's record `index` (`mod`) in the content
    // area, with the state `states` keeps for it.
    Row create_mod_card(const nlohmann::json& mod, std::shared_ptr<ModCardStates> states, std::size_t index);
    void draw_header();
    void draw_empty_card();

    nlohmann::json user_library_ = nlohmann::json::array();
};

}  // namespace velmora::ui
