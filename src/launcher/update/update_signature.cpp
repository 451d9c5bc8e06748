/*
 * Builds one signed text from a version and a hash, and signs or checks it with Ed25519 keys.
 * Signing and verification both go through update_signature_message, so they agree byte for byte
 * on what is covered. Verification sorts out an absent or undecodable signature first and then
 * tries each listed key until one matches. The remaining functions read and write the text form of
 * the secret key.
 */
#include "launcher/update/update_signature.hpp"

#include <algorithm>

#include "platform/ed25519.hpp"

namespace velmora::launcher {

std::string update_signature_message(std::string_view version, std::string_view sha256) {
    // Both values go in exactly as given, so the caller must pass them already normalised. A
    // change to the prefix, the order or the line breaks makes every earlier signature fail.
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

// The results are views into key_list, so its text must outlive them.
std::vector<std::string_view> publisher_keys(std::string_view key_list) {
    constexpr std::string_view separators = ", \t\r\n";
    std::vector<std::string_view> keys;
    std::size_t pos = 0;
    while (pos < key_list.size()) {
        const std::size_t start = key_list.find_first_not_of(separators, pos);
        if (start == std::string_view::npos) break;
        // The last key has no separator after it and the search gives npos, which min turns into
        // the list's end: in "A, B" the second key runs from 3 to 4.
        const std::size_t end = std::min(key_list.find_first_of(separators, start), key_list.size());
        keys.push_back(key_list.substr(start, end - start));
        pos = end;
    }
    return keys;
}

bool has_publisher_key(std::string_view key_list) { return !publisher_keys(key_list).empty(); }

SignatureCheck verify_update_signature(std::string_view public_keys_base64, std::string_view version,
                                       std::string_view sha256, const std::optional<std::string>& signature_base64) {
    if (!signature_base64 || signature_base64->empty()) return SignatureCheck::missing;
    const auto signature = platform::base64_decode(*signature_base64);
    if (!signature || signature->size() != platform::ED25519_SIGNATURE_BYTES) return SignatureCheck::malformed;
    const std::string message = update_signature_message(version, sha256);
    // A key that does not decode or has the wrong size is passed over without ending the search.
    // An empty list ends as a mismatch, never as valid.
    for (std::string_view key_text : publisher_keys(public_keys_base64)) {
        const auto public_key = platform::base64_decode(key_text);
        if (public_key && public_key->size() == platform::ED25519_PUBLIC_KEY_BYTES &&
            platform::ed25519_verify(*public_key, message, *signature))
            return SignatureCheck::valid;
    }
    return SignatureCheck::mismatch;
}

std::string sign_update(std::string_view secret_key, std::string_view version, std::string_view sha256) {
    return platform::base64_encode(platform::ed25519_sign(secret_key, update_signature_message(version, sha256)));
}

std::optional<std::string> parse_secret_key_file(std::string_view file_text) {
    std::optional<std::string> key;
    while (!file_text.empty()) {
        const auto end = file_text.find('\n');
        std::string_view line = file_text.substr(0, end);
        file_text = end == std::string_view::npos ? std::string_view{} : file_text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        // A second key line rejects the whole text, so it never depends on order which key is
        // used.
        if (key) return std::nullopt;  // one key line only
        key = platform::base64_decode(line);
        if (!key || key->size() != platform::ED25519_SECRET_KEY_BYTES) return std::nullopt;
    }
    return key;
}

std::string secret_key_file_text(std::string_view secret_key, std::string_view comment) {
    std::string text;
    std::string_view rest = comment;
    // Each line of the comment gets its own "# ", so parse_secret_key_file skips them all: "a\nb"
    // becomes "# a\n# b\n". An empty comment leaves just the key line.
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
