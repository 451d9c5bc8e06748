// Installing, updating, repairing and removing a mod end to end: files
// served by the demo backend on loopback, the mods folder on the in-memory
// platform. Every failure says why in the card's words and leaves the
// previous set whole.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "demo_server.hpp"
#include "mods/install_service.hpp"
#include "mods/list_signature.hpp"
#include "platform/ed25519.hpp"
#include "platform/sha256.hpp"
#include "support/memory_platform.hpp"
#include "support/test_data.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using mods::InstallAction;
using mods::InstallOutcome;
using nlohmann::json;
using Status = mods::InstallOutcome::Status;

const std::string MODS = "D:\\SteamLibrary\\steamapps\\common\\The Bus\\TheBus\\Content\\Paks\\~mods";
const std::string RECORD = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\installed_mods.json";
const std::string TITLE = "Kestrava Harita Modu";

// path -> contents of one version.
using Files = std::vector<std::pair<std::string, std::string>>;

class InstallJob : public ::testing::Test {
public:
    InstallJob() {
        server.start();
        os.add_folder(MODS);
        os.add_folder("C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora");
        os.add_file(MODS + "\\Benim Modum\\kendi.pak", "kullanıcının");
        settings.paths = {MODS, RECORD};
        settings.api_base_url = server.base_url();
        settings.retry = {100ms, 10ms};
        settings.read_timeout = 5s;
    }

    // The library's record of the mod at `version`, its files served.
    json record(const std::string& version, const Files& files, const std::string& id = "kestrava-harita") {
        json list = json::array();
        for (const auto& [path, bytes] : files) {
            const std::string route = "/dosyalar/" + id + "/" + version + "/" + std::to_string(list.size());
            server.set_file(route, std::make_shared<const std::string>(bytes));
            list.push_back({{"path", path}, {"sha256", sha256_of(bytes)}, {"size", bytes.size()}, {"url", route}});
        }
        return {{"id", id}, {"title", TITLE}, {"version", version}, {"files", list}};
    }
    InstallOutcome run(InstallAction action, const json& mod, std::vector<std::string> repair = {},
                       const std::atomic<bool>* cancel = nullptr) {
        progress.clear();
        return mods::run_install(
            os, settings, {action, mod, std::move(repair)},
            [&](const mods::InstallProgress& p) { progress.push_back(p); }, cancel);
    }
    std::optional<std::string> on_disk(const std::string& path) const {
        std::string p = path;
        for (char& c : p)
            if (c == '/') c = '\\';
        return os.file(MODS + "\\" + p);
    }
    void expect_set(const Files& files) const {
        for (const auto& [path, bytes] : files) {
            const auto found = on_disk(path);
            EXPECT_TRUE(found && sha256_of(*found) == sha256_of(bytes)) << path;
        }
        EXPECT_EQ(os.file(MODS + "\\Benim Modum\\kendi.pak"), "kullanıcının");
    }
    std::string recorded_version() const {
        const auto bytes = os.file(RECORD);
        const mods::RecordedMod* mod = nullptr;
        const mods::InstallRecord record = mods::read_install_record(bytes.value_or(""));
        mod = record.find("kestrava-harita");
        return mod ? mod->version : "none";
    }
    std::vector<std::string> requested() const {
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) paths.push_back(request.path);
        return paths;
    }

    demo::DemoServer server{demo::DemoOptions{}};
    MemoryPlatform os;
    mods::InstallSettings settings;
    std::vector<mods::InstallProgress> progress;
    const Files v1 = {{"KestravaHarita/Kestrava_Harita_P.pak", bytes_of("pak-1", 300000)},
                      {"KestravaHarita/Kestrava_Harita_P.utoc", bytes_of("utoc-1", 4000)},
                      {"KestravaHarita/Şehir Merkezi!/Durak.ucas", bytes_of("ucas-1", 9000)}};
    // v2 changes the pak, keeps the utoc, drops the ucas and adds a file.
    const Files v2 = {{"KestravaHarita/Kestrava_Harita_P.pak", bytes_of("pak-2", 310000)},
                      {"KestravaHarita/Kestrava_Harita_P.utoc", bytes_of("utoc-1", 4000)},
                      {"KestravaHarita/Yeni Hat/Hat_12.pak", bytes_of("hat-2", 5000)}};
};

TEST_F(InstallJob, InstallsUpdatesRepairsAndRemovesExactlyItsOwnFiles) {
    const InstallOutcome installed = run(InstallAction::install, record("v1.0.0", v1));
    ASSERT_EQ(installed.status, Status::done) << (installed.notice ? installed.notice->message : "");
    EXPECT_EQ(installed.notice->message, "'Kestrava Harita Modu' hazır.");
    expect_set(v1);
    EXPECT_EQ(recorded_version(), "v1.0.0");
    ASSERT_FALSE(progress.empty());
    EXPECT_NE(progress.front().text.find(" / 0.3 MB • "), std::string::npos) << progress.front().text;

    server.clear_requests();
    const InstallOutcome updated = run(InstallAction::update, record("v2.0.0", v2));
    ASSERT_EQ(updated.status, Status::done);
    expect_set(v2);
    EXPECT_FALSE(on_disk("KestravaHarita/Şehir Merkezi!/Durak.ucas"));
    EXPECT_EQ(recorded_version(), "v2.0.0");
    // Only the changed and the new file came; the kept one did not.
    EXPECT_EQ(requested(),
              (std::vector<std::string>{"/dosyalar/kestrava-harita/v2.0.0/0", "/dosyalar/kestrava-harita/v2.0.0/2"}));

    os.add_file(MODS + "\\KestravaHarita\\Yeni Hat\\Hat_12.pak", "bozuk");
    server.clear_requests();
    const InstallOutcome repaired = run(InstallAction::repair, record("v2.0.0", v2),
                                        {"KestravaHarita\\Yeni Hat\\Hat_12.pak"});
    ASSERT_EQ(repaired.status, Status::done);
    expect_set(v2);
    EXPECT_EQ(requested(), std::vector<std::string>{"/dosyalar/kestrava-harita/v2.0.0/2"});

    os.add_file(MODS + "\\ZENTA_Kaplamalar\\ZENTA_Kaplamalar_P.pak", "başka mod");
    const InstallOutcome removed = run(InstallAction::remove, record("v2.0.0", v2));
    ASSERT_EQ(removed.status, Status::done);
    EXPECT_FALSE(removed.notice);
    for (const auto& [path, bytes] : v2) EXPECT_FALSE(on_disk(path)) << path;
    EXPECT_EQ(os.file(MODS + "\\Benim Modum\\kendi.pak"), "kullanıcının");
    EXPECT_EQ(os.file(MODS + "\\ZENTA_Kaplamalar\\ZENTA_Kaplamalar_P.pak"), "başka mod");
    EXPECT_EQ(recorded_version(), "none");
}

// Under a build with a publisher key: a list signed for another version,
// changed after signing, or not signed installs nothing and says why.
TEST_F(InstallJob, AListWithoutAValidSignatureInstallsNothing) {
    const auto key = platform::ed25519_generate_key_pair();
    settings.publisher_keys = platform::base64_encode(key.public_key);
    const auto signed_list = [&](json mod, const std::string& version) {
        mods::ManifestRead read = mods::read_install_manifest(mod, server.base_url());
        mod["files_signature"] = mods::sign_file_list(key.secret_key, [&] {
            mods::InstallManifest m = read.manifest;
            m.version = version;
            return m;
        }());
        return mod;
    };
    json changed = signed_list(record("v1.0.0", v1), "v1.0.0");
    changed["files"][0]["size"] = 299999;
    const std::vector<std::pair<json, std::string>> cases = {
        {signed_list(record("v1.0.0", v1), "v0.9.0"), "Dosya listesi başka bir sürüm için imzalanmış."},
        {changed, "Dosya listesi imzalandıktan sonra değiştirilmiş."},
        {record("v1.0.0", v1), "Dosya listesi yayıncı tarafından imzalanmamış."},
    };
    // The replayed list is told apart once the older version is recorded.
    os.add_file(RECORD, mods::format_install_record(
                            {{{"kestrava-harita", "v0.9.0", {{"Eski/x.pak", 1, std::string(64, 'a')}}}}}));
    server.clear_requests();
    for (const auto& [mod, reason] : cases) {
        const InstallOutcome outcome = run(InstallAction::install, mod);
        EXPECT_EQ(outcome.status, Status::failed);
        ASSERT_TRUE(outcome.notice);
        EXPECT_EQ(outcome.notice->message, "'Kestrava Harita Modu' kurulamadı: " + reason);
        EXPECT_FALSE(on_disk(v1.front().first));
    }
    EXPECT_TRUE(requested().empty());
    EXPECT_EQ(run(InstallAction::install, signed_list(record("v1.0.0", v1), "v1.0.0")).status, Status::done);
    expect_set(v1);
}

// No space, a file held open, a path that breaks the list's rules: a clear
// reason, and the previous set whole.
TEST_F(InstallJob, AFailureSaysWhyAndLeavesThePreviousSetWhole) {
    ASSERT_EQ(run(InstallAction::install, record("v1.0.0", v1)).status, Status::done);
    struct Case {
        const char* name;
        std::function<json(InstallJob&)> set_up;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"no space",
         [](InstallJob& t) {
             t.os.free_bytes = 400000;  // the 310000-byte pak twice does not fit
             return t.record("v2.0.0", t.v2);
         },
         "Diskte yeterli boş alan yok; 1 MB gerekiyor."},
        {"a file held open",
         [](InstallJob& t) {
             t.os.set_in_use(MODS + "\\KestravaHarita\\Kestrava_Harita_P.pak", true);
             return t.record("v2.0.0", t.v2);
         },
         "'KestravaHarita/Kestrava_Harita_P.pak' başka bir program tarafından kullanılıyor; oyunu kapatıp yeniden "
         "deneyin."},
        {"a path out of the mods folder",
         [](InstallJob& t) {
             json mod = t.record("v2.0.0", t.v2);
             mod["files"][2]["path"] = "..\\..\\Binaries\\Win64\\TheBus.exe";
             return mod;
         },
         "Dosya listesi kurallara uymuyor: mod klasörünün dışına çıkan ya da geçersiz bir yol var."},
        {"a file that fails its check",
         [](InstallJob& t) {
             json mod = t.record("v2.0.0", t.v2);
             mod["files"][2]["sha256"] = std::string(64, 'e');
             return mod;
         },
         "'KestravaHarita/Yeni Hat/Hat_12.pak' indirildi ama doğrulanamadı (boyutu ya da SHA-256 özeti tutmuyor)."},
        {"the server refuses",
         [](InstallJob& t) {
             json mod = t.record("v2.0.0", t.v2);
             mod["files"][2]["url"] = "/dosyalar/yok.pak";  // the pak, fetched by the cases above, waits staged
             return mod;
         },
         "Sunucu dosyayı vermedi (HTTP 404)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallOutcome outcome = run(InstallAction::update, c.set_up(*this));
        EXPECT_EQ(outcome.status, Status::failed);
        ASSERT_TRUE(outcome.notice);
        EXPECT_EQ(outcome.notice->box, mods::InstallNotice::Box::error);
        EXPECT_EQ(outcome.notice->message, "'Kestrava Harita Modu' kurulamadı: " + c.reason);
        os.free_bytes = std::uint64_t{100} << 30;
        os.set_in_use(MODS + "\\KestravaHarita\\Kestrava_Harita_P.pak", false);
        expect_set(v1);
        EXPECT_FALSE(on_disk("KestravaHarita/Yeni Hat/Hat_12.pak"));
        EXPECT_EQ(recorded_version(), "v1.0.0");
    }
}

// A cancel keeps what came: the card shows how much waits, and the next
// press asks only for the rest.
TEST_F(InstallJob, ACancelledInstallGoesOnWhereItStopped) {
    const Files big = {{"KestravaHarita/Kestrava_Harita_P.pak", bytes_of("büyük", 3 << 20)}};
    const json mod = record("v1.0.0", big);
    demo::Fault slow;
    slow.kind = demo::Fault::Kind::trickle;
    slow.cut_after = 65536;
    slow.interval = 20ms;
    server.set_fault("/dosyalar/kestrava-harita/v1.0.0/0", slow);
    std::atomic<bool> cancel{false};
    settings.read_timeout = 5s;
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });
    const InstallOutcome cancelled = run(InstallAction::install, mod, {}, &cancel);
    stopper.join();
    EXPECT_EQ(cancelled.status, Status::cancelled);
    EXPECT_FALSE(cancelled.notice);
    EXPECT_FALSE(on_disk(big.front().first));
    const auto manifest = mods::read_install_manifest(mod, server.base_url()).manifest;
    const auto percent = mods::partial_download_percent(os, MODS, manifest, nullptr);
    ASSERT_TRUE(percent);
    EXPECT_GT(*percent, 0);
    EXPECT_LT(*percent, 100);

    server.clear_faults();
    server.clear_requests();
    ASSERT_EQ(run(InstallAction::install, mod).status, Status::done);
    expect_set(big);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    bool ranged = false;
    for (const auto& [name, value] : requests[0].headers) ranged = ranged || name == "Range";
    EXPECT_TRUE(ranged);
    EXPECT_FALSE(mods::partial_download_percent(os, MODS, manifest, nullptr));
}

TEST_F(InstallJob, TheServiceRunsRequestsOneAtATimeInOrder) {
    auto service = mods::InstallService::start(os, settings);
    std::mutex mutex;
    std::vector<std::string> finished;
    std::promise<void> all_done;
    int left = 4;
    auto callbacks = [&](std::string name) {
        mods::InstallCallbacks c;
        c.on_finished = [&, name](const InstallOutcome& outcome) {
            std::lock_guard lock(mutex);
            const char* status[] = {" done", " cancelled", " failed"};
            finished.push_back(name + status[static_cast<int>(outcome.status)]);
            if (--left == 0) all_done.set_value();
        };
        return c;
    };
    const json other = record("v1.0.0", {{"ZENTA/Kaplama.pak", bytes_of("zenta", 7000)}}, "zenta-kaplamalar");
    const json third = record("v1.0.0", {{"Gece/Trafik.pak", bytes_of("gece", 7000)}}, "gece-trafigi");
    ASSERT_TRUE(service->submit({InstallAction::install, record("v1.0.0", v1), {}}, callbacks("kestrava")));
    EXPECT_FALSE(service->submit({InstallAction::install, record("v1.0.0", v1), {}}, callbacks("again")));
    ASSERT_TRUE(service->submit({InstallAction::install, other, {}}, callbacks("zenta")));
    ASSERT_TRUE(service->submit({InstallAction::install, third, {}}, callbacks("gece")));
    service->cancel("gece-trafigi");
    // Closed (the window goes): nothing more is taken, and what was queued
    // is still run and reported.
    service->close();
    const json late = record("v1.0.0", {{"Yeni/Mod.pak", bytes_of("yeni", 100)}}, "yeni-mod");
    EXPECT_FALSE(service->submit({InstallAction::install, late, {}}, callbacks("late")));
    // A service started after it (another mods folder) begins once it has
    // ended: its small request still comes last.
    auto next = mods::InstallService::start(os, settings, {}, service);
    ASSERT_TRUE(next->submit({InstallAction::install, late, {}}, callbacks("late")));
    ASSERT_EQ(all_done.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_EQ(finished, (std::vector<std::string>{"kestrava done", "zenta done", "gece cancelled", "late done"}));
    expect_set(v1);
    EXPECT_TRUE(os.file(MODS + "\\ZENTA\\Kaplama.pak"));
    EXPECT_FALSE(os.file(MODS + "\\Gece\\Trafik.pak"));
    EXPECT_EQ(service->state("kestrava-harita"), mods::InstallService::State::idle);
    EXPECT_FALSE(service->submit({InstallAction::install, json::array(), {}}, callbacks("no id")));
}

}  // namespace
}  // namespace velmora::testing
