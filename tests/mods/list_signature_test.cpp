// Signed file lists: the exact signed text, the outcomes of verification
// against one or several publisher keys, the warning of a build with a key,
// and the publisher's tool signing a record and a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mods/install_manifest.hpp"
#include "mods/list_signature.hpp"
#include "mods/publisher_keys.hpp"
#include "platform/ed25519.hpp"

#ifdef VELMORA_SIGN_TOOL  // the publisher's tool is built on Linux only
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/child_process.hpp"
#endif

namespace velmora::testing {
namespace {

using mods::InstallManifest;
using mods::ListSignature;

// Each digest has 64 lower-case characters, the length of a SHA-256 digest in hex. With two
// different values a test can swap one for the other and the entry stays well formed.
const std::string A(64, 'a');
const std::string B(64, 'b');

// Lists five files out of byte order, so a text that merely kept the list's order would fail. The
// paths carry a blank, '!' and Turkish letters, and the sizes run from 0 to 123456789012, which
// does not fit in 32 bits. The last member is the signature, null until a test signs the list.
// Each call returns a new copy that a test may change.
InstallManifest manifest() {
    return {"kestrava", "v1.4.2",
            {{"a.pak", A, 10, "https://x/a"},
             {"Kestrava/Alt Klasör!/şehir.pak", B, 8154, "/b"},
             {"Kestrava/a.b", A, 0, ""},
             {"Kestrava.pak", B, 1, ""},
             {"B.pak", A, 123456789012, ""}},
            nullptr};
}

// The secret stays in the form the signing call takes. The public half is kept as base64, the form
// in which verification gets its publisher keys.
struct KeyPair {
    std::string secret;
    std::string public_base64;
};

KeyPair make_key() {
    const auto pair = platform::ed25519_generate_key_pair();
    return {pair.secret_key, platform::base64_encode(pair.public_key)};
}

// A signature covers these exact bytes, so another header, separator or sort order would make
// lists that are already signed fail to verify.
TEST(ListSignature, TheSignedTextSortsByTheBytesOfThePaths) {
    // Three header lines carry the format, the id and the version; then each file gives digest,
    // tab, size, tab, path. By byte value 'B' (0x42) comes before 'K' (0x4B) and 'a' (0x61), and
    // '.' (0x2E) before '/' (0x2F). The addresses from the list do not appear.
    EXPECT_EQ(mods::file_list_signature_text(manifest()),
              "velmora-mod-files-v1\nkestrava\nv1.4.2\n" +
                  A + "\t123456789012\tB.pak\n" +  // capitals before small letters
                  B + "\t1\tKestrava.pak\n" +          // '.' before '/': bytes, not folders
                  B + "\t8154\tKestrava/Alt Klasör!/şehir.pak\n" +
                  A + "\t0\tKestrava/a.b\n" +
                  A + "\t10\ta.pak\n");
    // The text does not depend on the order of the list.
    InstallManifest reversed = manifest();
    std::reverse(reversed.files.begin(), reversed.files.end());
    EXPECT_EQ(mods::file_list_signature_text(reversed), mods::file_list_signature_text(manifest()));
}

// A run of separators counts as one break and empty pieces are dropped, while the keys keep their
// order.
TEST(ListSignature, PublisherKeysAreSeparatedByCommasOrBlanks) {
    using Keys = std::vector<std::string>;
    EXPECT_EQ(mods::publisher_keys(""), Keys{});
    // Separators alone give no key, the same as an empty text, so a blank setting means a build
    // without a key.
    EXPECT_EQ(mods::publisher_keys(" ,\t\n"), Keys{});
    EXPECT_EQ(mods::publisher_keys("k1"), Keys{"k1"});
    // The outer parentheses keep the macro from taking the comma inside the braces as the end of
    // an argument.
    EXPECT_EQ(mods::publisher_keys("k1,k2"), (Keys{"k1", "k2"}));
    EXPECT_EQ(mods::publisher_keys(" k1 ,  k2\r\nk3 "), (Keys{"k1", "k2", "k3"}));
}

TEST(ListSignature, OnlyAListSignedByAPublisherKeyForThisVersionIsValid) {
    const KeyPair publisher = make_key();
    const KeyPair second = make_key();
    const KeyPair stranger = make_key();
    // Takes the list by value, so the caller's list stays unsigned. The signed text does not
    // include the signature, so storing it in the list afterwards does not alter what was signed.
    const auto signed_by = [](const KeyPair& key, InstallManifest m) {
        m.signature = mods::sign_file_list(key.secret, m);
        return m;
    };
    const InstallManifest good = signed_by(publisher, manifest());
    // Copies the signed list and changes the copy without signing it again, so the signature still
    // belongs to the original contents. Each row starts from the same good list and no change
    // reaches another row.
    const auto changed = [&](auto change) {
        InstallManifest m = good;
        change(m);
        return m;
    };
    // The order matters here: the list is signed as v1.4.1 and renamed afterwards. Setting v1.4.2
    // before signing would make the signature valid and the replay rows pointless.
    InstallManifest old_version = manifest();
    old_version.version = "v1.4.1";
    old_version = signed_by(publisher, old_version);
    old_version.version = "v1.4.2";  // replayed under the new number

    const std::string keys = publisher.public_base64;
    // The publisher's key stands last, behind a piece that is no key and a key that does not
    // match. Verification has to pass over both before it can succeed.
    const std::string both = "not-a-key, " + second.public_base64 + " " + publisher.public_base64;
    struct Case {
        const char* what;
        std::string keys;
        InstallManifest m;
        // Versions the signature may belong to besides the list's own. With v1.4.1 here the
        // replayed list is reported as other_version; with just v1.0.0 nothing fits and it is a
        // mismatch.
        std::vector<std::string> other_versions;
        ListSignature outcome;
    };
    // The rows separate three kinds of failure. Null or empty text means unsigned. A number, a
    // boolean, text that is not base64, or 63 bytes instead of the 64 of an Ed25519 signature is
    // malformed. A well-formed signature that does not fit the key or the list is a mismatch. The
    // address may change because it is not part of the signed text.
    const std::vector<Case> cases = {
        {"signed by the key", keys, good, {}, ListSignature::valid},
        {"signed by the last of several keys", both, good, {}, ListSignature::valid},
        {"signed by the second key", both, signed_by(second, manifest()), {}, ListSignature::valid},
        {"signed by another key", keys, signed_by(stranger, manifest()), {}, ListSignature::mismatch},
        {"no signature", keys, manifest(), {}, ListSignature::unsigned_list},
        {"empty signature", keys, changed([](auto& m) { m.signature = ""; }), {}, ListSignature::unsigned_list},
        {"a number", keys, changed([](auto& m) { m.signature = 5; }), {}, ListSignature::malformed},
        {"a container", keys, changed([](auto& m) { m.signature = false; }), {}, ListSignature::malformed},
        {"not base64", keys, changed([](auto& m) { m.signature = "@@@@"; }), {}, ListSignature::malformed},
        {"63 bytes", keys, changed([](auto& m) { m.signature = platform::base64_encode(std::string(63, 'x')); }),
         {}, ListSignature::malformed},
        {"a digest changed", keys, changed([](auto& m) { m.files[0].sha256 = B; }), {}, ListSignature::mismatch},
        {"a size changed", keys, changed([](auto& m) { m.files[1].size += 1; }), {}, ListSignature::mismatch},
        {"a path changed", keys, changed([](auto& m) { m.files[2].path = "Kestrava/a.c"; }), {},
         ListSignature::mismatch},
        {"a file added", keys, changed([](auto& m) { m.files.push_back({"c.pak", A, 1, ""}); }), {},
         ListSignature::mismatch},
        {"a file left out", keys, changed([](auto& m) { m.files.pop_back(); }), {}, ListSignature::mismatch},
        {"another id", keys, changed([](auto& m) { m.id = "kestrava2"; }), {}, ListSignature::mismatch},
        {"another version", keys, changed([](auto& m) { m.version = "v1.4.3"; }), {}, ListSignature::mismatch},
        {"replayed for a newer version", keys, old_version, {"v1.4.1"}, ListSignature::other_version},
        {"replayed, the old version unknown", keys, old_version, {"v1.0.0"}, ListSignature::mismatch},
        {"the address is not signed", keys, changed([](auto& m) { m.files[0].url = "https://y/a"; }), {},
         ListSignature::valid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mods::verify_file_list_signature(c.keys, c.m, c.other_versions), c.outcome) << c.what;
}

// The outcome is passed in and no signature is checked here, so "k1" need not be a real key; it
// just has to count as one.
TEST(ListSignature, ABuildWithAKeyTrustsOnlyValidLists) {
    for (ListSignature outcome : {ListSignature::valid, ListSignature::unsigned_list, ListSignature::malformed,
                                  ListSignature::other_version, ListSignature::mismatch}) {
        // Without a key there is nothing to verify against, so even a mismatch is accepted and no
        // notice is given.
        EXPECT_TRUE(mods::is_trusted_list("", outcome));
        EXPECT_TRUE(mods::is_trusted_list(" , ", outcome));
        EXPECT_EQ(mods::is_trusted_list("k1", outcome), outcome == ListSignature::valid);
        EXPECT_EQ(mods::untrusted_list_notice("", outcome, "x"), std::nullopt);
    }
    EXPECT_EQ(mods::untrusted_list_notice("k1", ListSignature::valid, "x"), std::nullopt);
    // The name holds brackets and quotes to show that it reaches the message unchanged.
    const auto notice = mods::untrusted_list_notice("k1", ListSignature::mismatch, "Kestrava [exec rm] 'Gece'");
    // Stops the test if there is no notice, because the next lines dereference it.
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->warning);
    EXPECT_EQ(notice->title, "Bütünlük Uyarısı");
    EXPECT_EQ(notice->message,
              "'Kestrava [exec rm] 'Gece'' için gelen dosya listesi yayıncı tarafından imzalanmamış; dosyalar "
              "denetlenmedi.");
}

#ifdef VELMORA_SIGN_TOOL
using namespace std::chrono_literals;

class SignTool : public ::testing::Test {
protected:
    // The process id keeps test programs running at the same time out of each other's folders. The
    // blanks, '!' and Turkish letters go through the tool's arguments as well. This member must
    // stay above secret, which is built from it.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("velmora-sign-files-" + std::to_string(::getpid()) + " ı ş!");
    std::string secret = (folder / "publisher key.txt").string();
    std::string public_key;

    void SetUp() override {
        // Clears what an earlier run with the same process id may have left, so the tool sees just
        // the files written below.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "mod" / "Kestrava" / "Alt Klasör!");
        write("mod/Kestrava/harita.pak", "harita");
        write("mod/Kestrava/Alt Klasör!/şehir haritası.pak", "şehir");
        ChildProcess keygen(VELMORA_SIGN_TOOL, {"keygen", secret}, {});
        ASSERT_EQ(keygen.wait(20s), 0) << keygen.stderr_text();
        public_key = keygen.stdout_text();
        public_key.pop_back();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The parent folder must exist already, since a stream does not create it. Binary mode keeps
    // the bytes and so the size as given, and the temporary stream closes at the end of the
    // statement, before the tool reads the file.
    void write(const std::string& relative, const std::string& contents) {
        std::ofstream(folder / relative, std::ios::binary) << contents;
    }
    std::string mod_folder() const { return (folder / "mod").string(); }
};

// The folder's members, with addresses added afterwards (they are not
// signed), read by the launcher and verified with the printed key; the
// record form signs the same list the same way.
TEST_F(SignTool, SignsAFolderAndARecordForTheLauncher) {
    ChildProcess sign(VELMORA_SIGN_TOOL, {"sign-files", secret, "kestrava", "v2.0.0", mod_folder()}, {});
    ASSERT_EQ(sign.wait(20s), 0) << sign.stderr_text();
    nlohmann::json record = nlohmann::json::parse(sign.stdout_text());
    ASSERT_EQ(record["files"].size(), 2u);
    EXPECT_EQ(record["files"][0]["path"], "Kestrava/Alt Klasör!/şehir haritası.pak");
    // "harita" is six bytes. It comes second because 'A' sorts before 'h'.
    EXPECT_EQ(record["files"][1]["size"], 6);
    for (auto& entry : record["files"]) entry["url"] = "/dl/" + entry["sha256"].get<std::string>();

    const auto read = mods::read_install_manifest(record, "http://127.0.0.1:1");
    ASSERT_EQ(read.kind, mods::ManifestRead::Kind::listed);
    EXPECT_EQ(mods::verify_file_list_signature(public_key, read.manifest), ListSignature::valid);

    const std::string record_file = (folder / "kayıt.json").string();
    // Without the old signature in the record, the value compared below has to come from the
    // second signing.
    record.erase("files_signature");
    std::ofstream(record_file) << record.dump();
    ChildProcess again(VELMORA_SIGN_TOOL, {"sign-files", secret, record_file}, {});
    ASSERT_EQ(again.wait(20s), 0) << again.stderr_text();
    // The record form prints a bare member, so braces are added to make it an object. Ed25519 is
    // deterministic: the same key and text give the same signature, which is why the two can be
    // compared for equality.
    EXPECT_EQ(nlohmann::json::parse("{" + again.stdout_text() + "}")["files_signature"],
              read.manifest.signature);
}

TEST_F(SignTool, RefusesWhatTheLauncherWouldNotInstall) {
    // A refusal is exit code 1 with nothing on standard output, so a script that captures the
    // output cannot pick up half a record.
    const auto refused = [&](const std::vector<std::string>& arguments) {
        ChildProcess run(VELMORA_SIGN_TOOL, arguments, {});
        EXPECT_EQ(run.wait(20s), 1) << run.stdout_text();
        EXPECT_TRUE(run.stdout_text().empty());
    };
    refused({"sign-files", secret, "Kestrava", "v2", mod_folder()});
    // The version has a line of its own in the signed text, so a line break inside it would shift
    // the lines that follow.
    refused({"sign-files", secret, "kestrava", "v2\nx", mod_folder()});
    write("mod/Kestrava/HARITA.pak", "same file on Windows");
    refused({"sign-files", secret, "kestrava", "v2", mod_folder()});
    // Each offending file is removed before the next case, so that the next refusal has a single
    // cause.
    std::filesystem::remove(folder / "mod/Kestrava/HARITA.pak");
    std::filesystem::create_symlink("/etc/passwd", folder / "mod/Kestrava/link.pak");
    refused({"sign-files", secret, "kestrava", "v2", mod_folder()});
    std::filesystem::remove(folder / "mod/Kestrava/link.pak");
    // The entry has a path and a digest but no size, and the signed line for a file needs all
    // three.
    write("no-sizes.json", R"({"id": "kestrava", "version": "v2", "files": [{"path": "a", "sha256": ")" +
                               std::string(64, 'a') + R"("}]})");
    refused({"sign-files", secret, (folder / "no-sizes.json").string()});
}
#endif

}  // namespace
}  // namespace velmora::testing
