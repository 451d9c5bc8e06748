// The demo's mods as the run command shows them: every list signed with the
// demo key and served byte for byte as listed, and, against the shipped
// drive and install record, one mod current, one with a corrupt file, one
// installed at an older version and one not installed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "demo_server.hpp"
#include "launcher/game/mod_file_check.hpp"
#include "mods/card_state.hpp"
#include "mods/install_job.hpp"
#include "net/http_client.hpp"
#include "platform/ed25519.hpp"
#include "platform/posix/posix_platform.hpp"
#include "platform/sha256.hpp"
#include "support/test_data.hpp"

namespace velmora::testing {
namespace {

using nlohmann::json;
using Action = mods::CardState::Action;

// A Windows path on every host: the drive below is a PosixPlatform rooted at demo/drives, and D:
// is looked up inside that folder.
const std::string MODS = "D:\\SteamLibrary\\steamapps\\common\\The Bus\\TheBus\\Content\\Paks\\~mods";

TEST(DemoLibrary, ShowsEachInstallStateWithSignedListsServedAsListed) {
    demo::DemoServer server(demo::DemoOptions{VELMORA_DEMO_DATA_DIR, "", ""});
    server.start();
    const json library = json::parse(read_source("demo/data/library.json")).at("library");
    const mods::InstallRecord record = mods::read_install_record(read_source("demo/installed_mods.json"));
    platform::PosixPlatform drive(std::string(VELMORA_SOURCE_DIR) + "/demo/drives");
    const std::string keys = demo_public_key();
    // Stops here because without a key the build would accept unsigned lists, and the cards below
    // would prove nothing about signatures.
    ASSERT_FALSE(keys.empty());

    std::map<std::string, std::string> shown;
    for (const json& mod : library) {
        const mods::ManifestRead read = mods::read_install_manifest(mod, server.base_url());
        ASSERT_EQ(read.kind, mods::ManifestRead::Kind::listed) << mod.at("title");
        const mods::InstallManifest& manifest = read.manifest;
        const mods::ListSignature signature = mods::verify_file_list_signature(keys, manifest);
        EXPECT_EQ(signature, mods::ListSignature::valid) << manifest.id;
        // Downloads each file from the running server and compares its hash with the digest in the
        // signed list, the same agreement a real install depends on.
        for (const mods::InstallFile& file : manifest.files) {
            net::Request request;
            request.url = file.url;
            platform::Sha256 sha;
            sha.update(net::send(request).body);
            EXPECT_EQ(sha.hex_digest(), file.sha256) << file.url;
        }
        const mods::RecordedMod* recorded = record.find(manifest.id);
        // The null check comes first, since find gives null for a mod that was never installed.
        // The callback reports only a file's size, or nothing, so damaged content does not show
        // here; check_mod_files finds it further down.
        const bool on_disk = recorded && mods::is_installed_on_disk(*recorded, [&](const std::string& path) {
            std::string p = path;
            // Recorded paths use '/', but they are joined to a Windows folder, so the separators
            // are changed on a copy.
            for (char& c : p)
                if (c == '/') c = '\\';
            // Opening throws when the file is not there. That is an ordinary answer here, so it
            // becomes an empty optional and does not end the test.
            try {
                return std::optional<std::uint64_t>(drive.open_file_beneath(MODS, p)->size());
            } catch (const platform::PlatformError&) {
                return std::optional<std::uint64_t>();
            }
        });
        // No cut transfer is passed, so a mod that is not installed shows the bare install label.
        const mods::CardState card = mods::card_state({read, signature, keys, recorded, on_disk, std::nullopt});
        // Reduces the card to one line of text. An update joins button and versions, as in "🔄
        // Güncelle Sürüm: v2.0.0 → v2.0.1"; "yok" would mean that the card offers nothing, which
        // no demo mod should reach.
        std::string state = card.action == Action::install   ? card.action_label
                            : card.action == Action::update  ? card.action_label + " " + card.version_tag
                            : card.action == Action::installed ? "kurulu"
                                                               : "yok";
        if (card.action == Action::installed) {
            // Only installed mods are checked against the disk; the count of bad files tells the
            // intact mod from the corrupt one, which are both "kurulu".
            const auto check = launcher::check_mod_files(drive, MODS, mod);
            state += " " + std::to_string(check.bad_files.size()) + " bozuk";
        }
        shown[manifest.id] = state;
    }
    // Comparing whole maps also catches a mod that is missing or extra, and the order in the
    // library does not matter.
    EXPECT_EQ(shown, (std::map<std::string, std::string>{
                         {"kestrava-harita", "kurulu 0 bozuk"},
                         {"kestrava-gece-trafigi", "kurulu 1 bozuk"},
                         {"zenta-kaplamalar", "🔄  Güncelle Sürüm: v2.0.0 → v2.0.1"},
                         {"kestrava-sahil-hatti", "⬇️  Kur"},
                     }));
}

}  // namespace
}  // namespace velmora::testing
