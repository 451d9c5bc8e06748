// What the support report says about the game: its folder, the Steam build
// installed there (the "buildid" of steamapps/appmanifest_491560.acf) and
// whether it runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace velmora::support {

inline constexpr const char* UNKNOWN = "bilinmiyor";

// The "buildid" of the manifest's "AppState" block: digits only, at most 20;
// nothing otherwise.
std::optional<std::string> build_id_from_manifest(std::string_view text);

// The Steam build of the game installed at `game_dir`, a folder
// "<library>/steamapps/common/<name>": the build id its library's manifest
// names; nothing when the folder is not laid out so or the manifest says none.
std::optional<std::string> steam_build_of(const platform::FileSystem& files, const std::string& game_dir);

// Whether the game runs now. The launcher cannot tell yet (nothing watches
// the game's process): always nothing, shown as UNKNOWN. The place where
// the game's process detection answers.
std::optional<bool> game_is_running();

}  // namespace velmora::support
