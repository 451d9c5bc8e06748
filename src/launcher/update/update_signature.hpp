// Signed updates: the publisher signs, with an Ed25519 key the launcher
// carries the public half of, the text
//   "velmora-update-v1\n{version}\n{sha256}\n"
// so a version record names a file and a version the publisher released
// together. The launcher verifies against one or more trusted keys (a
// publisher moving to a new key ships a release trusting both); the
// publisher's tool and the demo backend sign.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::launcher {

// The signed text: `version` exactly as in the record, `sha256` trimmed and
// lower-cased (the form the update record and the download carry).
std::string update_signature_message(std::string_view version, std::string_view sha256);

enum class SignatureCheck { valid, missing, malformed, mismatch };

// The reason named after "Update signature error: ": "missing",
// "malformed" or "does not match the publisher key".
const char* signature_failure_reason(SignatureCheck check);

// The keys of a list of trusted publisher keys: its items separated by
// commas and blanks (spaces, tabs, line breaks), empty items left out.
std::vector<std::string_view> publisher_keys(std::string_view key_list);

// True when the list names at least one key: updates must then be signed.
bool has_publisher_key(std::string_view key_list);

// Checks a record's `signature` (standard base64 of 64 bytes; nothing when
// the record has none) against the trusted keys `public_keys_base64` (each
// standard base64 of 32 bytes, in a list as publisher_keys() reads it): valid
// when any key made it. A key that does not decode matches nothing.
SignatureCheck verify_update_signature(std::string_view public_keys_base64, std::string_view version,
                                       std::string_view sha256, const std::optional<std::string>& signature_base64);

// The publisher's side: the base64 signature of a release.
std::string sign_update(std::string_view secret_key, std::string_view version, std::string_view sha256);

// Secret key files hold comment lines ("#...") and one line with the 64-byte
// secret key in standard base64. Reading gives nothing for any other text.
std::optional<std::string> parse_secret_key_file(std::string_view file_text);
std::string secret_key_file_text(std::string_view secret_key, std::string_view comment);

}  // namespace velmora::launcher
