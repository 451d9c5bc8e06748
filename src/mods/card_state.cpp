/*
 * Turns the manifest, its signature, the install record and the disk's state into what a mod's
 * card offers. The removal offer is settled first, apart from the list's condition, so a mod whose
 * list is refused can still be removed. why_no_action then decides whether an install action is
 * possible at all, and the recorded version picks between installed, update and install.
 */
#include "mods/card_state.hpp"

#include "mods/install_texts.hpp"

namespace velmora::mods {
namespace {

using Action = CardState::Action;
using NoAction = CardState::NoAction;

NoAction why_no_action(const CardInputs& in) {
    switch (in.manifest.kind) {
        case ManifestRead::Kind::no_id: return NoAction::no_id;
        case ManifestRead::Kind::no_list: return NoAction::no_list;
        case ManifestRead::Kind::invalid: return NoAction::invalid_list;
        case ManifestRead::Kind::listed: break;
    }
    if (!in.manifest.manifest.installable()) return NoAction::no_addresses;
    if (!is_trusted_list(in.publisher_keys, in.signature)) return NoAction::untrusted_list;
    return NoAction::none;
}

}  // namespace

CardState card_state(const CardInputs& in) {
    CardState state;
    const bool listed = in.manifest.kind == ManifestRead::Kind::listed;
    state.check_uses_list = is_trusted_list(in.publisher_keys, listed ? in.signature : ListSignature::unsigned_list);
    // The null test here is what lets the code below read in.recorded whenever installed is true.
    const bool installed = in.manifest.kind != ManifestRead::Kind::no_id && in.recorded != nullptr &&
                           in.recorded_on_disk;
    state.offers_remove = installed;
    state.why_not = why_no_action(in);
    if (state.why_not != NoAction::none) return state;

    const std::string& offered = in.manifest.manifest.version;
    // Versions are compared for equality, not order: recorded 1.3 against an offered 1.2 is also
    // shown as an update.
    if (installed && in.recorded->version == offered) {
        state.action = Action::installed;
        return state;
    }
    if (installed) {
        state.action = Action::update;
        state.action_label = UPDATE_BUTTON_TEXT;
        state.version_tag = update_version_tag(in.recorded->version, offered);
    } else {
        state.action = Action::install;
        state.action_label = INSTALL_BUTTON_TEXT;
    }
    if (in.partial_percent) state.partial_note = partial_download_text(*in.partial_percent);
    return state;
}

}  // namespace velmora::mods
