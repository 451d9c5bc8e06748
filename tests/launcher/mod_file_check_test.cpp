// The mod-file check on the in-memory platform: the file list as the server
// sends it (its paths by core's relative-path rule), and the check of
// the files themselves (match, wrong digest, wrong size, missing, link,
// unreadable, no mods folder, cancellation, progress), then the texts shown.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/game/mod_file_check.hpp"
#include "platform/sha256.hpp"
#include "support/memory_platform.hpp"
#include "transfer/streamed_digest.hpp"

namespace velmora::testing {
namespace {

using launcher::ModCheckResult;
using nlohmann::json;

const std::string MODS = "D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods";

std::string sha256(const std::string& data) {
    platform::Sha256 digest;
    digest.update(data);
    return digest.hex_digest();
}

json entry(const std::string& path, const std::string& contents, bool with_size = true) {
    json e = {{"path", path}, {"sha256", sha256(contents)}};
    if (with_size) e["size"] = contents.size();
    return e;
}

TEST(FileList, IsReadAsTheServerSendsIt) {
    using Kind = launcher::FileList::Kind;
    const std::string digest(64, 'a');
    struct Case {
        const char* what;
        json mod;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"no files", json{{"title", "x"}}, Kind::none},
        {"files null", json{{"files", nullptr}}, Kind::none},
        {"empty list", json{{"files", json::array()}}, Kind::none},
        {"record not an object", json::array(), Kind::none},
        {"files a text", json{{"files", "a.pak"}}, Kind::invalid},
        {"files an object", json{{"files", json::object()}}, Kind::invalid},
        {"entry a text", json{{"files", {"a.pak"}}}, Kind::invalid},
        {"no sha256", json{{"files", {{{"path", "a.pak"}}}}}, Kind::invalid},
        {"no path", json{{"files", {{{"sha256", digest}}}}}, Kind::invalid},
        {"path a number", json{{"files", {{{"path", 5}, {"sha256", digest}}}}}, Kind::invalid},
        {"digest too short", json{{"files", {{{"path", "a"}, {"sha256", digest.substr(1)}}}}}, Kind::invalid},
        {"digest not hex", json{{"files", {{{"path", "a"}, {"sha256", std::string(64, 'g')}}}}}, Kind::invalid},
        {"negative size", json{{"files", {{{"path", "a"}, {"sha256", digest}, {"size", -1}}}}}, Kind::invalid},
        {"fractional size", json{{"files", {{{"path", "a"}, {"sha256", digest}, {"size", 1.5}}}}}, Kind::invalid},
        {"size a text", json{{"files", {{{"path", "a"}, {"sha256", digest}, {"size", "3"}}}}}, Kind::invalid},
        {"one bad path among good",
         json{{"files", {{{"path", "a"}, {"sha256", digest}}, {{"path", "..\\..\\secret.txt"}, {"sha256", digest}}}}},
         Kind::invalid},
        {"size null", json{{"files", {{{"path", "a"}, {"sha256", digest}, {"size", nullptr}}}}}, Kind::listed},
        {"size zero", json{{"files", {{{"path", "a"}, {"sha256", digest}, {"size", 0}}}}}, Kind::listed},
        {"extra keys", json{{"files", {{{"path", "a"}, {"sha256", digest}, {"url", "x"}}}}}, Kind::listed},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher::read_file_list(c.mod).kind, c.kind) << c.what;

    // Nesting deep enough to exhaust the stack of any recursive walk or copy.
    const std::size_t depth = 100000;
    const json deep = json::parse(R"({"title": )" + std::string(depth, '[') + std::string(depth, ']') +
                                  R"(, "files": [{"path": )" + std::string(depth, '[') + std::string(depth, ']') +
                                  R"(, "sha256": ")" + std::string(64, 'a') + R"("}]})");
    EXPECT_EQ(launcher::read_file_list(deep).kind, Kind::invalid);

    const auto list = launcher::read_file_list(
        json{{"files", {{{"path", "A/b.pak"}, {"sha256", std::string(64, 'F')}, {"size", 12}}}}});
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].path, "A/b.pak");
    EXPECT_EQ(list.files[0].sha256, std::string(64, 'f'));
    EXPECT_EQ(list.files[0].size, 12u);
    EXPECT_EQ(list.files[0].url, std::nullopt);

    // The address is kept as listed when it is text; any other value is no
    // address, and neither changes what the check reads.
    const auto with_urls = launcher::read_file_list(json{
        {"files",
         {{{"path", "a.pak"}, {"sha256", digest}, {"url", "/dl/a.pak?token=x"}},
          {{"path", "b.pak"}, {"sha256", digest}, {"url", 7}},
          {{"path", "c.pak"}, {"sha256", digest}, {"url", {{"deep", {1, 2}}}}}}}});
    ASSERT_EQ(with_urls.kind, Kind::listed);
    EXPECT_EQ(with_urls.files[0].url, "/dl/a.pak?token=x");
    EXPECT_EQ(with_urls.files[1].url, std::nullopt);
    EXPECT_EQ(with_urls.files[2].url, std::nullopt);
}

class ModFileCheck : public ::testing::Test {
protected:
    MemoryPlatform os;
    const std::string harita = "harita verisi " + std::string(1000, 'h');
    const std::string doku = "doku verisi";

    void SetUp() override {
        os.add_file(MODS + "\\Kestrava\\harita.pak", harita);
        os.add_file(MODS + "\\Kestrava\\Doku Klasörü\\doku.utoc", doku);
    }
    ModCheckResult check(const json& files, const std::string& mods_dir = MODS) {
        return launcher::check_mod_files(os, mods_dir, json{{"title", "Kestrava"}, {"files", files}});
    }
};

TEST_F(ModFileCheck, EachCaseGivesItsResult) {
    using Kind = ModCheckResult::Kind;
    os.add_file("D:\\Games\\secret.txt", "gizli");
    os.add_link(MODS + "\\bag.pak", "D:\\Games\\secret.txt");
    os.add_link(MODS + "\\BagliKlasor", "D:\\Games");
    os.add_file(MODS + "\\kilitli.pak", "x");
    os.refuse_reads(MODS + "\\kilitli.pak");
    os.add_folder(MODS + "\\klasor.pak");

    const json good = entry("Kestrava/harita.pak", harita);
    struct Case {
        const char* what;
        json files;
        Kind kind;
        std::vector<std::string> bad;
    };
    const std::vector<Case> cases = {
        {"all match", {good, entry("Kestrava\\Doku Klasörü\\doku.utoc", doku)}, Kind::verified, {}},
        {"match without sizes, digest in upper case",
         {{{"path", "KESTRAVA\\harita.pak"}, {"sha256", [&] {
               std::string d = sha256(harita);
               for (char& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
               return d;
           }()}}},
         Kind::verified,
         {}},
        {"wrong digest", {good, entry("Kestrava/Doku Klasörü/doku.utoc", "doku verisJ")}, Kind::damaged,
         {"Kestrava/Doku Klasörü/doku.utoc"}},
        {"wrong size, right digest",
         {{{"path", "Kestrava/harita.pak"}, {"sha256", sha256(harita)}, {"size", harita.size() + 1}}},
         Kind::damaged,
         {"Kestrava/harita.pak"}},
        {"missing file", {entry("Kestrava/yok.pak", "x"), good}, Kind::damaged, {"Kestrava/yok.pak"}},
        {"missing folder", {entry("Yok/yok.pak", "x")}, Kind::damaged, {"Yok/yok.pak"}},
        {"a link that leads out", {entry("bag.pak", "gizli")}, Kind::damaged, {"bag.pak"}},
        {"a folder link on the way", {entry("BagliKlasor/secret.txt", "gizli")}, Kind::damaged,
         {"BagliKlasor/secret.txt"}},
        {"unreadable file", {entry("kilitli.pak", "x")}, Kind::damaged, {"kilitli.pak"}},
        {"a folder where a file is listed", {entry("klasor.pak", "")}, Kind::damaged, {"klasor.pak"}},
        {"traversal", {good, entry("..\\..\\secret.txt", "gizli")}, Kind::invalid_list, {}},
        {"drive path", {entry("D:\\Games\\secret.txt", "gizli")}, Kind::invalid_list, {}},
        {"rooted path", {entry("\\Games\\secret.txt", "gizli")}, Kind::invalid_list, {}},
        {"no list", json::array(), Kind::no_list, {}},
    };
    for (const Case& c : cases) {
        const ModCheckResult result = check(c.files);
        EXPECT_EQ(result.kind, c.kind) << c.what;
        EXPECT_EQ(result.bad_files, c.bad) << c.what;
    }
    // Nothing outside the mods folder was ever opened, and no link.
    for (const std::string& opened : os.opened_beneath) {
        EXPECT_EQ(opened.rfind(MODS + "|", 0), 0u) << opened;
        EXPECT_EQ(opened.find(".."), std::string::npos) << opened;
    }
}

TEST_F(ModFileCheck, AnInvalidListReadsNothing) {
    EXPECT_EQ(check({entry("Kestrava/harita.pak", harita), entry("..\\..\\secret.txt", "x")}).kind,
              ModCheckResult::Kind::invalid_list);
    EXPECT_TRUE(os.opened_beneath.empty());
}

TEST_F(ModFileCheck, AFileOfTheWrongSizeIsNotHashed) {
    EXPECT_EQ(check({{{"path", "Kestrava/harita.pak"}, {"sha256", sha256(harita)}, {"size", 3}}}).kind,
              ModCheckResult::Kind::damaged);
    EXPECT_EQ(os.opened_beneath.size(), 1u);  // the size look-up only
}

TEST_F(ModFileCheck, WithoutAModsFolderEveryListedFileIsMissing) {
    const json files = {entry("Kestrava/harita.pak", harita), entry("b.pak", "b")};
    for (const std::string& folder : {std::string(), std::string("E:\\Yok\\~mods")}) {
        const ModCheckResult result = check(files, folder);
        EXPECT_EQ(result.kind, ModCheckResult::Kind::damaged) << folder;
        EXPECT_EQ(result.bad_files, (std::vector<std::string>{"Kestrava/harita.pak", "b.pak"})) << folder;
    }
    EXPECT_EQ(check({entry("..\\x", "x")}, "").kind, ModCheckResult::Kind::invalid_list);
}

TEST_F(ModFileCheck, ReportsProgressOverTheListedBytesAndStopsWhenCancelled) {
    const std::string big(5 * transfer::StreamedDigestSink::BLOCK_SIZE + 17, 'b');
    os.add_file(MODS + "\\buyuk.pak", big);
    const json mod = {{"files", {entry("buyuk.pak", big), entry("Kestrava/harita.pak", harita)}}};

    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    const ModCheckResult done = launcher::check_mod_files(
        os, MODS, mod, nullptr, [&](std::uint64_t d, std::uint64_t t) { reports.emplace_back(d, t); });
    EXPECT_EQ(done.kind, ModCheckResult::Kind::verified);
    ASSERT_GE(reports.size(), 7u);
    EXPECT_EQ(reports.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{big.size() + harita.size()}));
    EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{big.size() + harita.size()}, reports.back().second));
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);

    std::atomic<bool> cancel{false};
    std::size_t calls = 0;
    const ModCheckResult cancelled =
        launcher::check_mod_files(os, MODS, mod, &cancel, [&](std::uint64_t, std::uint64_t) {
            if (++calls == 2) cancel.store(true);
        });
    EXPECT_EQ(cancelled.kind, ModCheckResult::Kind::cancelled);
    EXPECT_EQ(calls, 2u);  // no chunk was read after the flag was set
}

TEST(OpenFileDigest, StreamsInBlocksAndStopsPastTheLimit) {
    MemoryPlatform os;
    constexpr std::size_t block = transfer::StreamedDigestSink::BLOCK_SIZE;
    const std::string data(3 * block + 5, 'q');
    os.add_file("C:\\m\\f.bin", data);
    std::vector<std::uint64_t> read_so_far;
    auto file = os.open_file_beneath("C:\\m", "f.bin");
    const auto digest = transfer::sha256_of_file(*file, nullptr, [&](std::uint64_t n) { read_so_far.push_back(n); });
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->sha256, sha256(data));
    EXPECT_EQ(digest->size, data.size());
    EXPECT_EQ(read_so_far, (std::vector<std::uint64_t>{block, 2 * block, 3 * block, 3 * block + 5}));

    auto again = os.open_file_beneath("C:\\m", "f.bin");
    const auto limited = transfer::sha256_of_file(*again, nullptr, {}, 10);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->size, block);  // one block, then it stops
}

TEST(ModCheckNotice, SaysWhatTheCheckFound) {
    using Kind = ModCheckResult::Kind;
    const std::string title = "Kestrava [Gece] $Paketi";
    auto notice = [&](Kind kind, std::vector<std::string> bad = {}) {
        return launcher::mod_check_notice(title, ModCheckResult{kind, std::move(bad)});
    };
    EXPECT_FALSE(notice(Kind::cancelled));

    auto ok = notice(Kind::verified);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->warning);
    EXPECT_EQ(ok->title, "Bütünlük Onayı");
    EXPECT_EQ(ok->message, "'" + title + "' dosyaları ve SHA-256 imzaları başarıyla doğrulandı. Mod hazır!");

    auto none = notice(Kind::no_list);
    EXPECT_FALSE(none->warning);
    EXPECT_EQ(none->title, "Bütünlük Onayı");
    EXPECT_EQ(none->message, "'" + title + "' için sunucu bir dosya listesi göndermedi; dosyalar denetlenmedi.");

    auto invalid = notice(Kind::invalid_list);
    EXPECT_TRUE(invalid->warning);
    EXPECT_EQ(invalid->title, "Bütünlük Uyarısı");
    EXPECT_EQ(invalid->message, "'" + title + "' için gelen dosya listesi geçersiz; dosyalar denetlenmedi.");

    auto two = notice(Kind::damaged, {"a.pak", "Alt\\b.pak"});
    EXPECT_TRUE(two->warning);
    EXPECT_EQ(two->title, "Bütünlük Uyarısı");
    EXPECT_EQ(two->message, "'" + title +
                                "' için 2 dosya eksik ya da bozuk:\na.pak\nAlt\\b.pak\nModu yeniden yükleyin veya "
                                "destekle iletişime geçin.");

    auto seven = notice(Kind::damaged, {"1", "2", "3", "4", "5", "6", "7"});
    EXPECT_EQ(seven->message, "'" + title +
                                  "' için 7 dosya eksik ya da bozuk:\n1\n2\n3\n4\n5\n… ve 2 dosya daha\nModu yeniden "
                                  "yükleyin veya destekle iletişime geçin.");
}

}  // namespace
}  // namespace velmora::testing
