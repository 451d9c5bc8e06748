// The game start behind every start button of the library view. The start
// runs on a worker (the shell's opener may take seconds to answer), one at a
// time: while one runs, further presses do nothing and every start button
// shows that it is busy (disabled, an hourglass in place of its green
// circle, the watch cursor). The outcome is shown in a message box whichever
// view is open by then, and the buttons come back.
#pragma once

#include <string>
#include <vector>

#include "ui/tk/background.hpp"
#include "ui/services/launcher_context.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

class GameStart {
public:
    // What the start uses of the window around it; all of it outlives it.
    struct Host {
        const LauncherContext& context;
        const LauncherState& state;  // the game folder to start
        const Background& background;
        std::string dialog_parent;
    };

    explicit GameStart(Host host) : host_(std::move(host)) {}
    GameStart(const GameStart&) = delete;
    GameStart& operator=(const GameStart&) = delete;

    // Makes `button` a start button: pressing it starts the game. A button
    // attached while a start runs shows at once that it is busy.
    void attach(const tk::Widget& button);
    // Starts the game, unless a start runs already.
    void start();
    bool running() const { return running_; }

private:
    struct Button {
        tk::Widget widget;
        // Its own text and disabled text colour, given back once the start is over.
        std::string text;
        std::string disabled_foreground;
    };
    void show_busy(const Button& button, bool busy) const;
    void finish();

    Host host_;
    std::vector<Button> buttons_;
    bool running_ = false;
    // Lives as long as the view: the outcome is shown whichever view is open.
    Liveness lifetime_;
};

}  // namespace velmora::ui
