// What a mod's card offers, from what the library says (the install
// manifest and its signature), what the launcher recorded and what the disk
// shows:
//   a valid list, nothing installed      "⬇️  Kur"
//   installed at another version          "🔄  Güncelle", tag "Sürüm: {recorded} → {offered}"
//   installed at the library's version    the start and check buttons as before
// and "🗑️  Kaldır" wherever the recorded files are on disk. No install
// action without a valid id, without files or addresses, for a list the
// install rules refuse, or for a list a build with a key does not trust.
// A record the disk does not match counts as not installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mods/install_manifest.hpp"
#include "mods/install_record.hpp"
#include "mods/list_signature.hpp"

namespace velmora::mods {

struct CardInputs {
    const ManifestRead& manifest;
    ListSignature signature = ListSignature::unsigned_list;  // of manifest.manifest, when listed
    std::string_view publisher_keys;                          // the build's keys; empty: none
    const RecordedMod* recorded = nullptr;                    // the record's entry of the manifest's id
    bool recorded_on_disk = false;                            // is_installed_on_disk of that entry
    std::optional<int> partial_percent;                       // a cut transfer of this mod waits
};

struct CardState {
    enum class Action { none, install, update, installed };
    enum class NoAction { none, no_id, no_list, invalid_list, no_addresses, untrusted_list };
    Action action = Action::none;
    NoAction why_not = NoAction::none;   // when action is none
    std::string action_label;            // the install or update button; empty for none and installed
    std::string version_tag;             // update only; empty: the tag as before
    bool offers_remove = false;          // "🗑️  Kaldır"
    std::string partial_note;            // "Yarım kalan indirme: %{p}" before an install or update
    bool check_uses_list = true;         // false: the check shows the untrusted-list warning instead
};

CardState card_state(const CardInputs& inputs);

}  // namespace velmora::mods
