// Signed updates end to end on loopback: the check and the download of a
// launcher that carries a publisher key, one that carries none, and the
// publisher's tool signing a release the launcher then accepts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo_server.hpp"
#include "launcher/update/auto_updater.hpp"
#include "launcher/update/update_signature.hpp"
#include "platform/ed25519.hpp"
#include "platform/sha256.hpp"
#include "support/child_process.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using launcher::AutoUpdater;
using launcher::UpdateError;
using launcher::UpdateInfo;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* VERSION_ROUTE = "/api/launcher/version";
const std::string SIGNATURE_FAILURE = "İmza doğrulama hatası! (Ed25519)";

std::string sha256_of(const std::string& data) {
    platform::Sha256 sha;
    sha.update(data);
    return sha.hex_digest();
}

// A body that passes the size floor and the "MZ" test.
std::string executable_body(char fill) {
    std::string body(1100000, fill);
    body[0] = 'M';
    body[1] = 'Z';
    return body;
}

class SignedUpdate : public ::testing::Test {
protected:
    SignedUpdate() : server(demo::DemoOptions{VELMORA_DEMO_DATA_DIR, "key", ""}) {
        platform.add_folder(platform.temp);
        server.start();
        body = executable_body('a');
        server.set_executable_body(std::make_shared<const std::string>(body));
        config.site_url = server.base_url();
        config.api_base_url = server.base_url();
        config.update_public_key = platform::base64_encode(publisher.public_key);
    }

    AutoUpdater updater() { return AutoUpdater(platform, config, "v1.1.0", server.base_url() + VERSION_ROUTE); }

    // Serves a record offering `version` of the served body, with `extra`
    // keys (such as a signature) merged in.
    std::optional<UpdateInfo> check(const std::string& version, const json& extra) {
        json record = {{"version", version},
                       {"download_url", server.base_url() + "/Velmora_Launcher.exe"},
                       {"sha256_hash", " " + sha256_upper() + " "},
                       {"is_mandatory", false}};
        record.update(extra);
        server.set_document("version.json", record.dump());
        out.str("");
        return updater().check_for_updates(out, 2s);
    }
    std::string sha256_upper() const {
        std::string digest = sha256_of(body);
        for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return digest;
    }
    std::string sign(const platform::Ed25519KeyPair& key, const std::string& version) const {
        return launcher::sign_update(key.secret_key, version, sha256_of(body));
    }
    // Downloads what `info` offers; returns "" on success, else the message.
    std::string download(const UpdateInfo& info) {
        try {
            path = updater().download_update(info.download_url, info.sha256_hash, {}, nullptr, 5s,
                                             launcher::ReleaseSignature{info.version, info.signature});
            return "";
        } catch (const UpdateError& e) {
            EXPECT_EQ(e.kind(), UpdateError::Kind::verification);
            return e.what();
        }
    }
    // No update file is left in the temporary folder.
    bool temp_folder_clean(std::chrono::system_clock::time_point since) const {
        const auto now = std::chrono::system_clock::now();
        for (auto t = since - 1s; t <= now + 1s; t += 1s) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
            if (platform.file(platform.temp + "\\Velmora_Launcher_update_" + std::to_string(seconds) + ".exe"))
                return false;
        }
        return true;
    }

    demo::DemoServer server;
    MemoryPlatform platform;
    launcher::BackendConfig config;
    platform::Ed25519KeyPair publisher = platform::ed25519_generate_key_pair();
    std::string body;
    TextSink out;
    std::string path;
};

TEST_F(SignedUpdate, ACorrectlySignedRecordIsOfferedAndInstalled) {
    const auto info = check("v1.2.0", {{"signature", sign(publisher, "v1.2.0")}});
    ASSERT_TRUE(info) << out.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(info->signature, sign(publisher, "v1.2.0"));
    ASSERT_EQ(download(*info), "");
    EXPECT_EQ(platform.file(path), body);
}

TEST_F(SignedUpdate, RefusesUnsignedForeignReplayedAndMalformedRecordsWithOneLine) {
    const auto stranger = platform::ed25519_generate_key_pair();
    struct Case {
        const char* name;
        json extra;
        const char* reason;
    };
    const Case cases[] = {
        {"no signature", json::object(), "missing"},
        {"null signature", {{"signature", nullptr}}, "missing"},
        {"empty signature", {{"signature", ""}}, "missing"},
        {"signed by another key", {{"signature", sign(stranger, "v1.2.0")}}, "does not match the publisher key"},
        // A signed v1.1.1 replayed under a newer number.
        {"signed for another version", {{"signature", sign(publisher, "v1.1.1")}}, "does not match the publisher key"},
        {"not base64", {{"signature", "%%%%"}}, "malformed"},
        {"a number", {{"signature", 42}}, "malformed"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(check("v1.2.0", c.extra)) << c.name;
        EXPECT_EQ(out.str(), std::string("Update signature error: ") + c.reason + "\n") << c.name;
    }
    // No download was asked for.
    for (const auto& request : server.requests()) EXPECT_NE(request.path, "/Velmora_Launcher.exe");
}

// A launcher built trusting keys A and B (a publisher moving from A to B)
// installs an update signed by either and refuses one signed by C.
TEST_F(SignedUpdate, ALauncherTrustingTwoKeysInstallsWhatEitherSignedAndRefusesAThird) {
    const auto key_b = platform::ed25519_generate_key_pair();
    const auto key_c = platform::ed25519_generate_key_pair();
    config.update_public_key =
        platform::base64_encode(publisher.public_key) + ", " + platform::base64_encode(key_b.public_key);
    const platform::Ed25519KeyPair* const signers[] = {&publisher, &key_b};
    for (const platform::Ed25519KeyPair* signer : signers) {
        const auto info = check("v1.2.0", {{"signature", sign(*signer, "v1.2.0")}});
        ASSERT_TRUE(info) << out.str();
        EXPECT_EQ(out.str(), "");
        ASSERT_EQ(download(*info), "");
        EXPECT_EQ(platform.file(path), body);
    }
    EXPECT_FALSE(check("v1.2.0", {{"signature", sign(key_c, "v1.2.0")}}));
    EXPECT_EQ(out.str(), "Update signature error: does not match the publisher key\n");
    // Nor does C's signature pass the download's own check.
    UpdateInfo forged{"v1.2.0", server.base_url() + "/Velmora_Launcher.exe", sha256_of(body), "", false,
                      sign(key_c, "v1.2.0")};
    EXPECT_EQ(download(forged), SIGNATURE_FAILURE);
}

TEST_F(SignedUpdate, AnOlderOrEqualVersionIsNotCheckedAtAll) {
    EXPECT_FALSE(check("v1.1.0", json::object()));
    EXPECT_EQ(out.str(), "");
}

TEST_F(SignedUpdate, WithoutABuiltInKeyUnsignedUpdatesInstallAsBefore) {
    config.update_public_key.clear();
    const auto info = check("v1.2.0", json::object());
    ASSERT_TRUE(info);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(download(*info), "");
}

TEST_F(SignedUpdate, TheDownloadChecksTheSignatureAgainstTheBytesItReceived) {
    const auto info = check("v1.2.0", {{"signature", sign(publisher, "v1.2.0")}});
    ASSERT_TRUE(info);

    // The server swaps the file, and the record's digest with it, after the
    // check: the digest test passes, the signature does not.
    const auto started = std::chrono::system_clock::now();
    body = executable_body('b');
    server.set_executable_body(std::make_shared<const std::string>(body));
    UpdateInfo swapped = *info;
    swapped.sha256_hash = sha256_of(body);
    EXPECT_EQ(download(swapped), SIGNATURE_FAILURE);
    EXPECT_TRUE(temp_folder_clean(started));

    // A caller that passes no signature gets no file either.
    UpdateInfo unsigned_info = swapped;
    unsigned_info.signature.clear();
    EXPECT_EQ(download(unsigned_info), SIGNATURE_FAILURE);
    EXPECT_TRUE(temp_folder_clean(started));
}

// The demo backend signs ${EXE_SIGNATURE} with its key, as the run command has it.
TEST_F(SignedUpdate, TheDemoBackendSignsItsOfferWithTheDemoKey) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/demo/update_signing_key.demo.txt");
    std::stringstream text;
    text << in.rdbuf();
    const auto demo_secret = launcher::parse_secret_key_file(text.str());
    ASSERT_TRUE(demo_secret);
    demo::DemoServer demo_server(demo::DemoOptions{VELMORA_DEMO_DATA_DIR, "key", ""});
    demo_server.set_update_secret_key(*demo_secret);
    demo_server.start();
    demo_server.set_document("version.json", R"({"version": "v1.2.0", "download_url": "${BASE_URL}/Velmora_Launcher.exe",
        "sha256_hash": "${EXE_SHA256}", "signature": "${EXE_SIGNATURE}"})");
    config.update_public_key = platform::base64_encode(demo_secret->substr(32));  // the public half
    AutoUpdater demo_updater(platform, config, "v1.1.0", demo_server.base_url() + VERSION_ROUTE);
    const auto info = demo_updater.check_for_updates(out, 2s);
    ASSERT_TRUE(info) << out.str();
    EXPECT_NO_THROW(demo_updater.download_update(info->download_url, info->sha256_hash, {}, nullptr, 5s,
                                                 {info->version, info->signature}));
}

// velmora_sign makes a key pair and signs a release; a launcher carrying
// the printed public key accepts the printed fields.
TEST_F(SignedUpdate, ThePublishersToolRoundTripsWithTheLauncher) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("velmora-sign-test-" + std::to_string(::getpid()) + " ı ş");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string secret = (folder / "publisher key.txt").string();
    const std::string exe = (folder / "Velmora Launcher.exe").string();
    std::ofstream(exe, std::ios::binary) << body;

    ChildProcess keygen(VELMORA_SIGN_TOOL, {"keygen", secret}, {});
    ASSERT_EQ(keygen.wait(20s), 0) << keygen.stderr_text();
    std::string public_key = keygen.stdout_text();
    ASSERT_EQ(public_key.size(), 45u) << public_key;
    public_key.pop_back();  // the newline
    // pubkey prints the same public key from the secret key file.
    ChildProcess pubkey(VELMORA_SIGN_TOOL, {"pubkey", secret}, {});
    ASSERT_EQ(pubkey.wait(20s), 0) << pubkey.stderr_text();
    EXPECT_EQ(pubkey.stdout_text(), public_key + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // keygen never overwrites a key.
    ChildProcess again(VELMORA_SIGN_TOOL, {"keygen", secret}, {});
    EXPECT_EQ(again.wait(20s), 1);

    ChildProcess sign(VELMORA_SIGN_TOOL, {"sign", secret, "v1.3.0", exe}, {});
    ASSERT_EQ(sign.wait(20s), 0) << sign.stderr_text();
    const json fields = json::parse("{" + sign.stdout_text() + "}");
    EXPECT_EQ(fields["version"], "v1.3.0");
    EXPECT_EQ(fields["sha256_hash"], sha256_of(body));

    config.update_public_key = public_key;
    const auto offer = check("v1.3.0", fields);
    ASSERT_TRUE(offer) << out.str();
    EXPECT_EQ(download(*offer), "");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmora::testing
