// Publisher-signed file lists. The publisher signs, with the Ed25519 key of
// launcher updates, the UTF-8 text
//   "velmora-mod-files-v1\n{id}\n{version}\n"
// followed, for each file sorted by the bytes of its "/" path, by
//   "{sha256 lower}\t{size}\t{path with / between folders}\n"
// so a list names exactly the files, sizes and digests of one version of
// one mod. Addresses are not signed: the digests bind the bytes, wherever
// they come from. A build that carries a key installs and checks against a
// list only when it is signed; a build without one uses lists unsigned.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/game/mod_file_check.hpp"  // CheckNotice
#include "mods/install_manifest.hpp"

namespace velmora::mods {

// The signed text of the manifest's id, version and files (a version may be
// given in place of the manifest's own).
std::string file_list_signature_text(const InstallManifest& manifest);
std::string file_list_signature_text(const InstallManifest& manifest, std::string_view version);

enum class ListSignature {
    valid,          // made by one of the keys over this list
    unsigned_list,  // no `files_signature` (absent, null or empty)
    malformed,      // not text, or not canonical base64 of 64 bytes
    other_version,  // made by a key over this list under another version given
    mismatch,       // made by none of the keys over this list: changed after signing
};

// Checks the manifest's signature against the keys of `configured_keys`
// (publisher_keys). `other_versions`: versions the list may have been signed
// for instead (the recorded one), to tell a replayed list from a changed one.
ListSignature verify_file_list_signature(std::string_view configured_keys, const InstallManifest& manifest,
                                         const std::vector<std::string>& other_versions = {});

// True when the list may be installed and used as the file check's
// reference: the build carries no key, or the signature is valid.
bool is_trusted_list(std::string_view configured_keys, ListSignature signature);

// The warning a build with a key shows instead of checking against a list
// that is not validly signed; nothing when the list is trusted.
std::optional<launcher::CheckNotice> untrusted_list_notice(std::string_view configured_keys,
                                                           ListSignature signature, const std::string& mod_title);

// The publisher's side: the base64 signature of the manifest's list.
// Throws PlatformError for a secret key of the wrong size.
std::string sign_file_list(std::string_view secret_key, const InstallManifest& manifest);

}  // namespace velmora::mods
