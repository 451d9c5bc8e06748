// The publisher's public keys as the build carries them: one text holding
// Ed25519 public keys in standard base64, separated by commas or blanks, any
// of which may sign. The same text signs updates and mod file lists; an
// empty text (only separators) means the build carries no key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::mods {

// The keys of the text, in order, each as written (base64, not decoded).
// A key that does not decode later matches no signature.
std::vector<std::string> publisher_keys(std::string_view configured);

}  // namespace velmora::mods
