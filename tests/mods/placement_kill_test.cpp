// A 50-file update placed by a child process on a real file system, killed
// with SIGKILL at 30 random points; after each kill the next start's
// recovery leaves the mod with exactly the previous or exactly the new set
// of its files, by digest, the record telling the same, and nobody else's
// file touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "mods/placement_executor.hpp"
#include "platform/posix/posix_platform.hpp"
#include "platform/sha256.hpp"
#include "support/child_process.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string MODS = "D:\\SteamLibrary\\steamapps\\common\\The Bus\\TheBus\\Content\\Paks\\~mods";
const std::string RECORD = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\installed_mods.json";
constexpr const char* ID = "kestrava-harita";

std::string sha256_of(const std::string& data) {
    platform::Sha256 sha;
    sha.update(data);
    return sha.hex_digest();
}

std::string read_host(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_host(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// One version of the mod: path -> bytes.
using FileSet = std::map<std::string, std::string>;

class PlacementKill : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-placement-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        mods = root / "D" / "SteamLibrary" / "steamapps" / "common" / "The Bus" / "TheBus" / "Content" / "Paks" /
               "~mods";
        fs::create_directories(mods);
        fs::create_directories(root / "C" / "Users" / "Oyuncu" / "AppData" / "Roaming" / "Velmora");
        make_sets();
        // The user's own file and another mod's, which no step may touch.
        write_host(mods / "Benim Modum" / "kendi.pak", "kullanıcının kendi dosyası");
        write_host(mods / "ZENTA_Kaplamalar" / "ZENTA_Kaplamalar_P.pak", "başka bir mod");
    }
    void TearDown() override { fs::remove_all(root); }

    // 50 files each; the new set changes 40, keeps 5, drops 5 and adds 5.
    void make_sets() {
        std::mt19937_64 random(2026);
        auto bytes = [&](std::size_t size) {
            std::string b(size, '\0');
            for (char& c : b) c = static_cast<char>(random());
            return b;
        };
        for (int i = 0; i < 50; ++i) {
            const std::string folder = i % 3 == 0 ? "Kestrava Harita!/Şehir Merkezi/" : "Kestrava Harita!/";
            const std::string path = folder + "Parça_" + std::to_string(i) + ".pak";
            old_set[path] = bytes(1000 + 37 * static_cast<std::size_t>(i));
            if (i < 40)
                new_set[path] = bytes(900 + 41 * static_cast<std::size_t>(i));
            else if (i < 45)
                new_set[path] = old_set[path];
        }
        for (int i = 0; i < 5; ++i) new_set["Kestrava Harita!/Yeni/Ek_" + std::to_string(i) + ".utoc"] = bytes(700);
    }

    // The job file for the child: bring the mod to `set` at `version`.
    fs::path job_for(const FileSet& set, const std::string& version, int pause_ms) {
        const fs::path sources = root / ("kaynak-" + version);
        nlohmann::json files = nlohmann::json::array();
        int n = 0;
        for (const auto& [path, bytes] : set) {
            const fs::path source = sources / std::to_string(n++);
            if (!fs::exists(source)) write_host(source, bytes);
            files.push_back(
                {{"path", path}, {"size", bytes.size()}, {"sha256", sha256_of(bytes)}, {"source", source.string()}});
        }
        const fs::path job = root / ("job-" + version + ".json");
        std::ofstream(job) << nlohmann::json{{"mods_dir", MODS},   {"record_path", RECORD}, {"id", ID},
                                             {"version", version}, {"pause_ms", pause_ms},  {"files", files}}
                                  .dump();
        return job;
    }

    // Which set the mod's files on disk are, by digest: "v1", "v2" or what
    // is wrong.
    std::string set_on_disk() const {
        FileSet found;
        for (const auto& entry : fs::recursive_directory_iterator(mods / "Kestrava Harita!"))
            if (entry.is_regular_file())
                found[fs::relative(entry.path(), mods).generic_string()] = read_host(entry.path());
        auto same = [&](const FileSet& set) {
            if (found.size() != set.size()) return false;
            for (const auto& [path, bytes] : set) {
                auto it = found.find(path);
                if (it == found.end() || sha256_of(it->second) != sha256_of(bytes)) return false;
            }
            return true;
        };
        if (same(old_set)) return "v1";
        if (same(new_set)) return "v2";
        return "a mix of " + std::to_string(found.size()) + " files";
    }

    std::string recorded_version() const {
        platform::PosixPlatform os(root.string());
        const mods::RecordedMod* mod = nullptr;
        const mods::InstallRecord record = mods::PlacementExecutor(os, {MODS, RECORD}).read_record();
        mod = record.find(ID);
        return mod ? mod->version : "none";
    }

    // Runs the child to the end (or kills it after `after`).
    std::optional<int> run_child(const fs::path& job, std::optional<std::chrono::microseconds> after) {
        ChildProcess child(VELMORA_PLACEMENT_CHILD, {root.string(), job.string()}, {});
        if (!after) return child.wait(60s);
        std::this_thread::sleep_for(*after);
        ::kill(child.pid(), SIGKILL);
        return child.wait(10s);
    }

    fs::path root, mods;
    FileSet old_set, new_set;
};

TEST_F(PlacementKill, ThirtyRandomKillsLeaveTheOldOrTheNewSetWhole) {
    // The first placement of the old set, whole, is the starting point.
    ASSERT_EQ(run_child(job_for(old_set, "v1", 0), std::nullopt), 0);
    ASSERT_EQ(set_on_disk(), "v1");
    const fs::path to_old = job_for(old_set, "v1", 1);
    const fs::path to_new = job_for(new_set, "v2", 1);

    // How long an uncut update takes, paused 1 ms after every step.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_child(to_new, std::nullopt), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(set_on_disk(), "v2");

    std::mt19937 random(491560);
    std::uniform_int_distribution<std::int64_t> point(0, whole.count() * 11 / 10);
    std::map<std::string, int> ended;
    platform::PosixPlatform os(root.string());
    for (int kill = 0; kill < 30; ++kill) {
        const bool has_new = set_on_disk() == "v2";
        const auto after = std::chrono::microseconds(point(random));
        run_child(has_new ? to_old : to_new, after);
        const auto recovered = mods::recover_placements(os, {MODS, RECORD});
        for (const auto& r : recovered)
            EXPECT_NE(r.result.outcome, mods::PlacementResult::Outcome::interrupted) << r.result.error;
        const std::string now = set_on_disk();
        ASSERT_TRUE(now == "v1" || now == "v2") << "kill " << kill << " after " << after.count() << " µs: " << now;
        EXPECT_EQ(recorded_version(), now) << "kill " << kill;
        EXPECT_FALSE(fs::exists(mods / ".velmora" / (std::string(ID) + ".journal")));
        ++ended[now == (has_new ? "v2" : "v1") ? "before" : "after"];
    }
    std::printf("[ figures  ] 30 kills in %lld µs placements: %d left the previous set, %d the new one\n",
                static_cast<long long>(whole.count()), ended["before"], ended["after"]);
    EXPECT_EQ(read_host(mods / "Benim Modum" / "kendi.pak"), "kullanıcının kendi dosyası");
    EXPECT_EQ(read_host(mods / "ZENTA_Kaplamalar" / "ZENTA_Kaplamalar_P.pak"), "başka bir mod");
}

}  // namespace
}  // namespace velmora::testing
