// What the launcher's windows need from the world around them, and the state
// the main window shares with its views. Both are used on the
// user-interface thread only; a worker gets copies of what it needs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/diagnostic_sink.hpp"
#include "core/settings_file.hpp"
#include "launcher/backend/backend_config.hpp"
#include "platform/platform.hpp"
#include "ui/tk/dialogs.hpp"

namespace velmora::ui {

class ModInstaller;

struct LauncherContext {
    platform::Platform& platform;
    const launcher::BackendConfig& backend;
    tk::Dialogs& dialogs;
    core::DiagnosticSink& out;  // diagnostic lines
    std::string config_file;    // CONFIG_FILE
};

// The settings as read at start, the game folder in use (none when none is
// known) and its mods folder, derived again whenever the game folder changes,
// and the mods' installer (none: the cards offer no install action).
struct LauncherState {
    core::Settings config = core::Settings::object();
    std::optional<std::string> game_dir;
    std::string mods_dir;
    std::shared_ptr<ModInstaller> installer;
};

}  // namespace velmora::ui
