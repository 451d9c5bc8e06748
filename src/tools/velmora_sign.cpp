// velmora_sign: the publisher's side of signed updates.
//
//   velmora_sign keygen SECRET_FILE
//       makes an Ed25519 key pair, writes the secret key to SECRET_FILE
//       (a new file, readable by its owner only) and prints the public key
//       for the VELMORA_UPDATE_PUBLIC_KEY build setting;
//   velmora_sign pubkey SECRET_FILE
//       prints the public key of an existing secret key;
//   velmora_sign sign SECRET_FILE VERSION EXE_FILE
//       prints the version record's "version", "sha256_hash" and
//       "signature" fields for EXE_FILE offered as VERSION.
//
// Moving to a new key: keygen a new pair, ship a release built with both
// public keys ("OLD,NEW" in VELMORA_UPDATE_PUBLIC_KEY) and signed with the
// old key; once players have it, sign every later release with the new key
// (and build with the new key alone). docs/update-signing.md has the steps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/update_signature.hpp"
#include "platform/ed25519.hpp"
#include "platform/sha256.hpp"

namespace {

using velmora::launcher::parse_secret_key_file;
using velmora::launcher::secret_key_file_text;
using velmora::launcher::sign_update;

int usage() {
    std::cerr << "usage: velmora_sign keygen SECRET_FILE\n"
                 "       velmora_sign pubkey SECRET_FILE\n"
                 "       velmora_sign sign SECRET_FILE VERSION EXE_FILE\n"
                 "A build trusts one or more public keys (VELMORA_UPDATE_PUBLIC_KEY, separated by commas):\n"
                 "to move to a new key, ship a release trusting the old and the new key, then sign with the new.\n";
    return 2;
}

int fail(const std::string& message) {
    std::cerr << "velmora_sign: " << message << "\n";
    return 1;
}

// Creates the file new, owner read and write only, and writes the text.
bool write_private_file(const std::string& path, const std::string& text, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The mode given to open() is narrowed by the umask only; set it exactly.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else written += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        error = path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
    }
    return ok;
}

int keygen(const std::string& secret_file) {
    const auto pair = velmora::platform::ed25519_generate_key_pair();
    std::string error;
    if (!write_private_file(secret_file,
                            secret_key_file_text(pair.secret_key,
                                                 "Velmora update signing key (Ed25519 secret key, base64).\n"
                                                 "Keep it private: whoever holds it can publish launcher updates."),
                            error))
        return fail("cannot write the secret key: " + error);
    std::cout << velmora::platform::base64_encode(pair.public_key) << "\n";
    return 0;
}

// The secret key in the file, or nothing (with the reason in `error`).
std::optional<std::string> read_secret_key(const std::string& secret_file, std::string& error) {
    std::ifstream key_in(secret_file, std::ios::binary);
    if (!key_in) {
        error = "cannot read " + secret_file;
        return std::nullopt;
    }
    std::ostringstream key_text;
    key_text << key_in.rdbuf();
    auto secret_key = parse_secret_key_file(key_text.str());
    if (!secret_key) error = secret_file + " holds no Ed25519 secret key";
    return secret_key;
}

// An Ed25519 secret key carries its public half in its last 32 bytes.
int pubkey(const std::string& secret_file) {
    std::string error;
    const auto secret_key = read_secret_key(secret_file, error);
    if (!secret_key) return fail(error);
    std::cout << velmora::platform::base64_encode(
                     secret_key->substr(secret_key->size() - velmora::platform::ED25519_PUBLIC_KEY_BYTES))
              << "\n";
    return 0;
}

int sign(const std::string& secret_file, const std::string& version, const std::string& exe_file) {
    std::string error;
    const auto secret_key = read_secret_key(secret_file, error);
    if (!secret_key) return fail(error);

    std::ifstream exe(exe_file, std::ios::binary);
    if (!exe) return fail("cannot read " + exe_file);
    velmora::platform::Sha256 digest;
    std::vector<char> buffer(1 << 16);
    while (exe) {
        exe.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(exe.gcount())));
    }
    if (exe.bad()) return fail("cannot read " + exe_file);
    const std::string sha256 = digest.hex_digest();

    const auto quoted = [](const std::string& text) {
        return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    };
    std::cout << "\"version\": " << quoted(version) << ",\n"
              << "\"sha256_hash\": " << quoted(sha256) << ",\n"
              << "\"signature\": " << quoted(sign_update(*secret_key, version, sha256)) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "keygen") return keygen(args[1]);
        if (args.size() == 2 && args[0] == "pubkey") return pubkey(args[1]);
        if (args.size() == 4 && args[0] == "sign") return sign(args[1], args[2], args[3]);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return usage();
}
