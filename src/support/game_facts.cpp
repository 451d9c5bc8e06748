/*
 * Finds the Steam build of an installed game from its folder's place in a Steam library.
 * steam_build_of works out the manifest's path and reads it, and build_id_from_manifest picks the
 * id from the text. Failures to read or parse give nothing instead of an error.
 */
#include "support/game_facts.hpp"

#include <algorithm>

#include "core/ascii_case.hpp"
#include "core/keyvalues.hpp"
#include "core/path_style.hpp"
#include "launcher/game/steam_linux.hpp"
#include "launcher/product.hpp"

namespace velmora::support {

std::optional<std::string> build_id_from_manifest(std::string_view text) {
    const core::KeyValuesText read = core::read_keyvalues(text);
    bool in_app_state = false;
    for (const core::KeyValue& pair : read.pairs) {
        // The block's pairs sit at depth 1; "AppState" itself is the block.
        in_app_state = pair.depth == 1;
        if (!in_app_state || core::ascii_lower(pair.key) != "buildid") continue;
        const std::string& id = pair.value;
        // The first "buildid" at depth 1 decides: a malformed one ends the search. The id stays
        // text, so its size cannot overflow a number.
        if (id.empty() || id.size() > 20 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return id;
    }
    return std::nullopt;
}

std::optional<std::string> steam_build_of(const platform::FileSystem& files, const std::string& game_dir) {
    const core::PathStyle style = files.path_style();
    const std::string common = core::parent_path(style, game_dir);
    // For "/lib/steamapps/common/Game" the parent must be named "common", in any letter case. The
    // manifest is then looked for in "/lib/steamapps".
    if (common.empty() || common == game_dir || core::ascii_lower(core::last_component(style, common)) != "common")
        return std::nullopt;
    const std::string steamapps = core::parent_path(style, common);
    const std::string manifest =
        core::join_path(style, steamapps, "appmanifest_" + std::string(launcher::STEAM_APP_ID) + ".acf");
    try {
        // A manifest above the size limit makes read_file throw, which ends as an unknown build.
        return build_id_from_manifest(files.read_file(manifest, launcher::MAX_APP_MANIFEST_BYTES));
    } catch (const std::exception&) {
        return std::nullopt;  // no manifest, or not readable: the build is not known
    }
}

std::optional<bool> game_is_running() { return std::nullopt; }

}  // namespace velmora::support
