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
//       "signature" fields for EXE_FILE offered as VERSION;
//   velmora_sign sign-files SECRET_FILE MOD_RECORD_JSON
//       prints the "files_signature" field of the mod record in the file;
//   velmora_sign sign-files SECRET_FILE ID VERSION FOLDER
//       prints the install members of a mod record ("id", "version",
//       "files" and "files_signature") for the files beneath FOLDER.
//
// Moving to a new key: keygen a new pair, ship a release built with both
// public keys ("OLD,NEW" in VELMORA_UPDATE_PUBLIC_KEY) and signed with the
// old key; once players have it, sign every later release with the new key
// (and build with the new key alone). docs/update-signing.md has the steps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/bounded_json.hpp"
#include "launcher/update/update_signature.hpp"
#include "mods/install_manifest.hpp"
#include "mods/install_rules.hpp"
#include "mods/list_signature.hpp"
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
                 "       velmora_sign sign-files SECRET_FILE MOD_RECORD_JSON\n"
                 "       velmora_sign sign-files SECRET_FILE ID VERSION FOLDER\n"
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

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::optional<std::string> read_secret_key(const std::string& secret_file, std::string& error) {
    const auto text = read_whole_file(secret_file);
    if (!text) {
        error = "cannot read " + secret_file;
        return std::nullopt;
    }
    auto key = parse_secret_key_file(*text);
    if (!key) error = secret_file + " holds no Ed25519 secret key";
    return key;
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

struct FileDigest {
    std::string sha256;
    std::uint64_t size = 0;
};

std::optional<FileDigest> digest_of_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    velmora::platform::Sha256 digest;
    std::vector<char> buffer(1 << 16);
    FileDigest result;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        digest.update(std::string_view(buffer.data(), got));
        result.size += got;
    }
    if (in.bad()) return std::nullopt;
    result.sha256 = digest.hex_digest();
    return result;
}

std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

int sign(const std::string& secret_file, const std::string& version, const std::string& exe_file) {
    std::string error;
    const auto secret_key = read_secret_key(secret_file, error);
    if (!secret_key) return fail(error);
    const auto digest = digest_of_file(exe_file);
    if (!digest) return fail("cannot read " + exe_file);
    std::cout << "\"version\": " << quoted(version) << ",\n"
              << "\"sha256_hash\": " << quoted(digest->sha256) << ",\n"
              << "\"signature\": " << quoted(sign_update(*secret_key, version, digest->sha256)) << "\n";
    return 0;
}

// Any address reads as valid here: addresses are not signed.
constexpr const char* ANY_BASE_URL = "https://publisher.invalid";

// Signs the list of a mod record read from a JSON file.
int sign_record_files(const std::string& secret_file, const std::string& record_file) {
    std::string error;
    const auto secret_key = read_secret_key(secret_file, error);
    if (!secret_key) return fail(error);
    const auto text = read_whole_file(record_file);
    if (!text) return fail("cannot read " + record_file);
    nlohmann::json record;
    try {
        record = velmora::core::parse_bounded_json(*text);
    } catch (const std::exception& e) {
        return fail(record_file + " is not JSON: " + e.what());
    }
    const auto read = velmora::mods::read_install_manifest(record, ANY_BASE_URL);
    if (read.kind != velmora::mods::ManifestRead::Kind::listed)
        return fail(record_file + " holds no mod record with a valid id, version and file list for installing "
                                  "(every entry with path, sha256 and size; see docs/library-request.md)");
    std::cout << "\"files_signature\": " << quoted(velmora::mods::sign_file_list(*secret_key, read.manifest))
              << "\n";
    return 0;
}

// The files beneath `folder` as an install list, sorted by path; fails on a
// link, a special file or a path outside the install rules.
std::optional<std::vector<velmora::mods::InstallFile>> list_folder(const std::string& folder, std::string& error) {
    namespace fs = std::filesystem;
    std::vector<velmora::mods::InstallFile> files;
    std::error_code code;
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status)) continue;
        const std::string path = it->path().lexically_relative(folder).generic_string();
        if (!fs::is_regular_file(status)) error = path + " is a link or not a plain file";
        else if (!velmora::mods::is_install_path(path)) error = path + " breaks the install path rules";
        const auto digest = error.empty() ? digest_of_file(it->path().string()) : std::nullopt;
        if (error.empty() && !digest) error = "cannot read " + path;
        if (!error.empty()) return std::nullopt;
        files.push_back({path, digest->sha256, digest->size, {}});
    }
    if (code) {
        error = folder + ": " + code.message();
        return std::nullopt;
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

// Prints the install members of a mod record for the files beneath a folder.
int sign_folder_files(const std::string& secret_file, const std::string& id, const std::string& version,
                      const std::string& folder) {
    std::string error;
    const auto secret_key = read_secret_key(secret_file, error);
    if (!secret_key) return fail(error);
    const auto files = list_folder(folder, error);
    if (!files) return fail(error);
    nlohmann::ordered_json members = {{"id", id}, {"version", version}, {"files", nlohmann::ordered_json::array()}};
    for (const auto& file : *files)
        members["files"].push_back({{"path", file.path}, {"sha256", file.sha256}, {"size", file.size}});
    // The list as the launcher reads it: what it would refuse is not signed.
    const auto read = velmora::mods::read_install_manifest(nlohmann::json::parse(members.dump()), ANY_BASE_URL);
    if (read.kind != velmora::mods::ManifestRead::Kind::listed)
        return fail("the launcher would not install this list (an id of a-z 0-9 - _, a version on one line, "
                    "1 to 1000 files whose paths differ in more than letter case; see docs/library-request.md)");
    members["files_signature"] = velmora::mods::sign_file_list(*secret_key, read.manifest);
    std::cout << members.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "keygen") return keygen(args[1]);
        if (args.size() == 2 && args[0] == "pubkey") return pubkey(args[1]);
        if (args.size() == 4 && args[0] == "sign") return sign(args[1], args[2], args[3]);
        if (args.size() == 3 && args[0] == "sign-files") return sign_record_files(args[1], args[2]);
        if (args.size() == 5 && args[0] == "sign-files") return sign_folder_files(args[1], args[2], args[3], args[4]);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return usage();
}
