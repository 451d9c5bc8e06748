/*
 * Walks a fixed table of programs, giving each the address until one accepts it. Refusal messages
 * are joined along the way and returned only if the whole table was refused.
 */
#include "launcher/game/steam_start_linux.hpp"

#include <initializer_list>
#include <vector>

namespace velmora::launcher {
namespace {

struct SteamOpener {
    const char* program;
    std::initializer_list<const char*> leading_arguments;  // before the address
};

// Table order is the order of trying.
constexpr SteamOpener STEAM_OPENERS[] = {
    {"xdg-open", {}},
    {"steam", {}},
    {"flatpak", {"run", "com.valvesoftware.Steam"}},
};

}  // namespace

std::optional<std::string> open_steam_address_on_linux(platform::Platform& platform, std::string_view address) {
    std::string refusals;
    for (const SteamOpener& opener : STEAM_OPENERS) {
        // Built afresh for each opener, with the address last: for flatpak the arguments are
        // "run", "com.valvesoftware.Steam" and the address.
        std::vector<std::string> arguments(opener.leading_arguments.begin(), opener.leading_arguments.end());
        arguments.emplace_back(address);
        const platform::ProgramAnswer answer = platform.open_with_program(opener.program, arguments);
        if (answer.accepted()) return std::nullopt;
        if (!refusals.empty()) refusals += "; ";
        refusals += answer.message;
    }
    return refusals;
}

}  // namespace velmora::launcher
