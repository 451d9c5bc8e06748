/*
 * Builds the text that a publisher's signature covers and checks a manifest's signature against
 * the configured keys. Signing and checking both go through file_list_signature_text(), so a
 * change to the bytes it produces makes existing signatures fail. verify_file_list_signature()
 * gives the verdict; is_trusted_list() weighs it against whether any key is configured, and
 * untrusted_list_notice() words the result for the user.
 */
#include "mods/list_signature.hpp"

#include <algorithm>

#include "mods/install_rules.hpp"
#include "mods/publisher_keys.hpp"
#include "platform/ed25519.hpp"

namespace velmora::mods {
namespace {

// One matching key is enough. A key that does not decode or has the wrong length is passed over,
// and with no usable key the answer is false.
bool verifies(const std::vector<std::string>& keys, const std::string& text, const std::string& signature) {
    for (const std::string& key : keys) {
        const auto public_key = platform::base64_decode(key);
        if (public_key && public_key->size() == platform::ED25519_PUBLIC_KEY_BYTES &&
            platform::ed25519_verify(*public_key, text, signature))
            return true;
    }
    return false;
}

}  // namespace

std::string file_list_signature_text(const InstallManifest& manifest) {
    return file_list_signature_text(manifest, manifest.version);
}

std::string file_list_signature_text(const InstallManifest& manifest, std::string_view version) {
    // Pointers are sorted instead of the files, which leaves the manifest's own order alone and
    // copies no entry.
    std::vector<const InstallFile*> sorted;
    sorted.reserve(manifest.files.size());
    for (const InstallFile& file : manifest.files) sorted.push_back(&file);
    // std::string compares as unsigned bytes.
    std::sort(sorted.begin(), sorted.end(), [](const InstallFile* a, const InstallFile* b) { return a->path < b->path; });
    std::string text = "velmora-mod-files-v1\n";
    text += manifest.id;
    text += '\n';
    text += version;
    text += '\n';
    for (const InstallFile* file : sorted) {
        text += file->sha256;
        text += '\t';
        text += std::to_string(file->size);
        text += '\t';
        text += with_slashes(file->path);
        text += '\n';
    }
    return text;
}

ListSignature verify_file_list_signature(std::string_view configured_keys, const InstallManifest& manifest,
                                         const std::vector<std::string>& other_versions) {
    const nlohmann::json& field = manifest.signature;
    // The type is tested before get_ref, which throws on anything but a string. A number or an
    // object goes on to the next check and is malformed, not unsigned.
    if (field.is_null() || (field.is_string() && field.get_ref<const std::string&>().empty()))
        return ListSignature::unsigned_list;
    if (!field.is_string()) return ListSignature::malformed;
    const auto signature = platform::base64_decode(field.get_ref<const std::string&>());
    if (!signature || signature->size() != platform::ED25519_SIGNATURE_BYTES) return ListSignature::malformed;

    const std::vector<std::string> keys = publisher_keys(configured_keys);
    if (verifies(keys, file_list_signature_text(manifest), *signature)) return ListSignature::valid;
    // Tried only after the manifest's own version failed, and that version is skipped as already
    // checked. Example: a list now marked 1.2 but signed as 1.1 gives other_version when 1.1 is
    // passed in.
    for (const std::string& version : other_versions)
        if (version != manifest.version && verifies(keys, file_list_signature_text(manifest, version), *signature))
            return ListSignature::other_version;
    return ListSignature::mismatch;
}

bool is_trusted_list(std::string_view configured_keys, ListSignature signature) {
    // Without keys no signature can verify, so the verdict is then ignored: even mismatch counts
    // as trusted.
    return publisher_keys(configured_keys).empty() || signature == ListSignature::valid;
}

std::optional<launcher::CheckNotice> untrusted_list_notice(std::string_view configured_keys,
                                                           ListSignature signature, const std::string& mod_title) {
    if (is_trusted_list(configured_keys, signature)) return std::nullopt;
    return launcher::CheckNotice{
        true, "Bütünlük Uyarısı",
        "'" + mod_title + "' için gelen dosya listesi yayıncı tarafından imzalanmamış; dosyalar denetlenmedi."};
}

std::string sign_file_list(std::string_view secret_key, const InstallManifest& manifest) {
    return platform::base64_encode(platform::ed25519_sign(secret_key, file_list_signature_text(manifest)));
}

}  // namespace velmora::mods
