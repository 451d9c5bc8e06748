/*
 * Builds the text an update signature covers, signs and verifies it, and reads and writes the text
 * file that holds the signing key. Signing and verifying both go through update_signature_message,
 * so a change to its layout makes existing signatures mismatch. parse_secret_key_file accepts what
 * secret_key_file_text writes, provided the key has the Ed25519 secret key size. Nothing is kept
 * between calls.
 */
#include "launcher/update_signature.hpp"

#include "platform/ed25519.hpp"

namespace velmora::launcher {

// Version "1.2" and digest "3ab" give "velmora-update-v1\n1.2\n3ab\n". The line break between the
// two keeps them apart from "1.23" and "ab", which would otherwise join to the same bytes. The
// digest goes in as given, so its letter case matters.
std::string update_signature_message(std::string_view version, std::string_view sha256) {
    std::string message = "velmora-update-v1\n";
    message += version;
    message += '\n';
    message += sha256;
    message += '\n';
    return message;
}

const char* signature_failure_reason(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::valid: return "valid";
        case SignatureCheck::missing: return "missing";
        case SignatureCheck::malformed: return "malformed";
        case SignatureCheck::mismatch: return "does not match the publisher key";
    }
    return "malformed";
}

SignatureCheck verify_update_signature(std::string_view public_key_base64, std::string_view version,
                                       std::string_view sha256, const std::optional<std::string>& signature_base64) {
    // An absent signature and an empty one are treated alike.
    if (!signature_base64 || signature_base64->empty()) return SignatureCheck::missing;
    const auto signature = platform::base64_decode(*signature_base64);
    if (!signature || signature->size() != platform::ED25519_SIGNATURE_BYTES) return SignatureCheck::malformed;
    const auto public_key = platform::base64_decode(public_key_base64);
    // An unusable public key counts as a mismatch, because malformed speaks of the signature. The
    // signature is tested first, so it decides the result when both are bad.
    if (!public_key || public_key->size() != platform::ED25519_PUBLIC_KEY_BYTES) return SignatureCheck::mismatch;
    return platform::ed25519_verify(*public_key, update_signature_message(version, sha256), *signature)
               ? SignatureCheck::valid
               : SignatureCheck::mismatch;
}

std::string sign_update(std::string_view secret_key, std::string_view version, std::string_view sha256) {
    return platform::base64_encode(platform::ed25519_sign(secret_key, update_signature_message(version, sha256)));
}

std::optional<std::string> parse_secret_key_file(std::string_view file_text) {
    std::optional<std::string> key;
    while (!file_text.empty()) {
        const auto end = file_text.find('\n');
        std::string_view line = file_text.substr(0, end);
        // The last line may lack a line break. The npos case must then empty the view: npos + 1
        // wraps to 0, and the loop would read the same line again without end.
        file_text = end == std::string_view::npos ? std::string_view{} : file_text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        if (key) return std::nullopt;  // one key line only
        key = platform::base64_decode(line);
        if (!key || key->size() != platform::ED25519_SECRET_KEY_BYTES) return std::nullopt;
    }
    // Still empty when the text held nothing but blank lines and "#" lines, so the caller gets the
    // same answer as for a bad key.
    return key;
}

std::string secret_key_file_text(std::string_view secret_key, std::string_view comment) {
    std::string text;
    std::string_view rest = comment;
    // Each comment line gets its own "# ", since the parser would take an unmarked line for a key.
    // "a\nb" becomes "# a\n# b\n"; an empty comment adds nothing.
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        text += "# ";
        text += rest.substr(0, end);
        text += '\n';
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    text += platform::base64_encode(secret_key);
    text += '\n';
    return text;
}

}  // namespace velmora::launcher
