// Runs the game detection with the real Windows platform under Wine
// (scripts/windows/test-wine.sh, step "launcher") and prints what each
// step found, one line each.
#include <iostream>
#include <string>

#include "platform/standard_streams.hpp"
#include "core/diagnostic_sink.hpp"
#include "launcher/game/game_detector.hpp"
#include "platform/platform.hpp"

int main() {
    namespace launcher = velmora::launcher;
    auto platform = velmora::platform::make_native_platform();
    // After what std::cout has written: the two are synchronised.
    velmora::core::DiagnosticSink& diagnostics = velmora::platform::standard_output();
    std::string drives;
    for (const std::string& drive : launcher::get_installed_drives(*platform)) {
        drives += " " + drive;
    }
    std::cout << "drives:" << drives << "\n";
    std::cout << "steam: " << launcher::find_steam_path(*platform).value_or("(none)") << "\n";
    for (const std::string& library : launcher::get_steam_library_folders(*platform, diagnostics)) {
        std::cout << "library: " << library << "\n";
    }
    const auto game = launcher::detect_the_bus_directory(*platform, diagnostics);
    std::cout << "game: " << game.value_or("(none)") << "\n";
    std::cout << "mods: " << launcher::get_game_mods_directory(*platform, game, diagnostics) << "\n";
    return game ? 0 : 1;
}
