// Small helpers for tests that make mod files and check them: bytes of a
// given size that differ by seed, a SHA-256 in lower-case hex, a file of the
// source tree, and the demo signing key's public half.
#pragma once

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ed25519.hpp"
#include "platform/sha256.hpp"

namespace velmora::testing {

inline std::string sha256_of(const std::string& data) {
    platform::Sha256 sha;
    sha.update(data);
    return sha.hex_digest();
}

// `size` bytes of numbered lines starting with `seed`.
inline std::string bytes_of(const std::string& seed, std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) bytes += seed + std::to_string(bytes.size()) + "\n";
    bytes.resize(size);
    return bytes;
}

// A file of the source tree, by its path from the tree's top.
inline std::string read_source(const std::string& relative) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The public half of the demo key (the secret's last 32 bytes).
inline std::string demo_public_key() {
    std::istringstream lines(read_source("demo/update_signing_key.demo.txt"));
    std::string line, secret;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') secret = line;
    const auto bytes = platform::base64_decode(secret);
    return bytes && bytes->size() == 64 ? platform::base64_encode(bytes->substr(32)) : std::string();
}

}  // namespace velmora::testing
