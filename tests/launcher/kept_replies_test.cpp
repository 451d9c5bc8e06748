// The kept replies beside the settings file: their grammar, their bounds,
// and their writes, on the in-memory platform and on the real file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/backend/kept_replies.hpp"
#include "platform/platform.hpp"
#include "support/locked_sink.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using launcher::KeptKind;
using launcher::KeptReply;
using nlohmann::json;

constexpr const char* kConfig = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\launcher_config.json";
constexpr std::int64_t kDecember = 1797514500;  // 2026-12-17 13:35 UTC

json library() {
    return json::array({{{"title", "Kestrava Harita Modu"}, {"version", "v1.4.2"}},
                        {{"title", "Gece Trafiği — İğdır Şişli Çöl"}, {"description", "[exec rm -rf ~] $x {y}"}}});
}
json news() {
    return {{"changelogs", json::array({{{"title", "Yaz Güncellemesi"}, {"added_features", {"Yeni hat"}}}})},
            {"roadmap", json::array({{{"title", "Havalimanı Hattı"}, {"status", "Geliştiriliyor"}}})}};
}

TEST(KeptReplies, LiveBesideTheSettingsOneFilePerView) {
    EXPECT_EQ(launcher::kept_reply_path(core::PathStyle::windows, kConfig, KeptKind::library),
              "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\kept_library.json");
    EXPECT_EQ(launcher::kept_reply_path(core::PathStyle::posix, "/home/o/.config/Velmora/launcher_config.json",
                                        KeptKind::news),
              "/home/o/.config/Velmora/kept_news.json");
    EXPECT_STREQ(launcher::kept_reply_file_name(KeptKind::store), "kept_store.json");
}

TEST(KeptReplies, WrittenCompactAndReadBackTheSame) {
    const KeptReply kept{library(), kDecember};
    const auto bytes = launcher::format_kept_reply(KeptKind::library, kept);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->rfind(R"({"format":1,"kind":"library","received_at":1797514500,"reply":[{"title":"Kestrava)", 0),
              0u);
    EXPECT_NE(bytes->find("Gece Trafiği — İğdır Şişli Çöl"), std::string::npos);  // UTF-8, not escapes
    EXPECT_EQ(launcher::parse_kept_reply(KeptKind::library, *bytes), kept);
    // Another view's file is not this view's.
    EXPECT_FALSE(launcher::parse_kept_reply(KeptKind::store, *bytes));

    const KeptReply empty_store{json::array(), 0};
    EXPECT_EQ(launcher::parse_kept_reply(KeptKind::store, *launcher::format_kept_reply(KeptKind::store, empty_store)),
              empty_store);
    const KeptReply kept_news{news(), launcher::MAX_KEPT_TIME};
    EXPECT_EQ(launcher::parse_kept_reply(KeptKind::news, *launcher::format_kept_reply(KeptKind::news, kept_news)),
              kept_news);
}

TEST(KeptReplies, AnythingElseReadsAsNothingKept) {
    const std::string at_limit_padding(launcher::MAX_KEPT_REPLY_BYTES, ' ');
    const std::string good = R"({"format":1,"kind":"store","received_at":5,"reply":[]})";
    const char* const files[] = {
        "",
        "not json",
        "[]",
        R"({"kind":"store","received_at":5,"reply":[]})",
        R"({"format":2,"kind":"store","received_at":5,"reply":[]})",
        R"({"format":1.0,"kind":"store","received_at":5,"reply":[]})",
        R"({"format":1,"kind":"library","received_at":5,"reply":[]})",
        R"({"format":1,"kind":"STORE","received_at":5,"reply":[]})",
        R"({"format":1,"kind":"store","reply":[]})",
        R"({"format":1,"kind":"store","received_at":-1,"reply":[]})",
        R"({"format":1,"kind":"store","received_at":5.5,"reply":[]})",
        R"({"format":1,"kind":"store","received_at":"5","reply":[]})",
        R"({"format":1,"kind":"store","received_at":253402300800,"reply":[]})",
        R"({"format":1,"kind":"store","received_at":18446744073709551615,"reply":[]})",
        R"({"format":1,"kind":"store","received_at":5})",
        R"({"format":1,"kind":"store","received_at":5,"reply":{}})",
        R"({"format":1,"kind":"store","received_at":5,"reply":null})",
        R"({"format":1,"kind":"store","received_at":5,"reply":[]} trailing)",
    };
    for (const char* file : files) EXPECT_FALSE(launcher::parse_kept_reply(KeptKind::store, file)) << file;
    EXPECT_TRUE(launcher::parse_kept_reply(KeptKind::store, good));
    // The size bound: the limit itself is read, a byte more is not.
    const std::string padded = good + std::string(launcher::MAX_KEPT_REPLY_BYTES - good.size(), ' ');
    EXPECT_TRUE(launcher::parse_kept_reply(KeptKind::store, padded));
    EXPECT_FALSE(launcher::parse_kept_reply(KeptKind::store, padded + " "));
    // The patch notes need both arrays.
    for (const char* reply : {R"({"changelogs":[]})", R"({"changelogs":[],"roadmap":{}})", "[]"})
        EXPECT_FALSE(launcher::parse_kept_reply(
            KeptKind::news, std::string(R"({"format":1,"kind":"news","received_at":5,"reply":)") + reply + "}"))
            << reply;
}

TEST(KeptReplies, AReplyThatWouldNotReadBackIsNotKept) {
    // Deeper than a backend reply may be, larger than the file may be, not
    // of the view's shape, a text that is not UTF-8, a time out of range.
    json deep = json::array();
    for (int i = 0; i < 200; ++i) deep = json::array({deep});
    const json large = json::array({std::string(launcher::MAX_KEPT_REPLY_BYTES, 'x')});
    const struct {
        const char* name;
        KeptKind kind;
        KeptReply kept;
    } cases[] = {
        {"deep", KeptKind::library, {deep, 1}},
        {"large", KeptKind::store, {large, 1}},
        {"object for the store", KeptKind::store, {json::object(), 1}},
        {"array for the news", KeptKind::news, {json::array(), 1}},
        {"not UTF-8", KeptKind::library, {json::array({"\xff"}), 1}},
        {"before 1970", KeptKind::library, {json::array(), -1}},
        {"after 9999", KeptKind::library, {json::array(), launcher::MAX_KEPT_TIME + 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(launcher::format_kept_reply(c.kind, c.kept));
        MemoryPlatform os;
        os.add_file("C:\\Velmora\\kept.json", "older");
        TextSink out;
        launcher::keep_reply(os, "C:\\Velmora\\kept.json", c.kind, c.kept, out);
        EXPECT_EQ(os.file("C:\\Velmora\\kept.json"), "older");
        EXPECT_EQ(out.str().rfind("Kept reply save error: ", 0), 0u) << out.str();
    }
}

TEST(KeptReplies, KeptAndLoadedThroughThePlatform) {
    MemoryPlatform os;
    os.add_folder("C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora");
    const std::string path = launcher::kept_reply_path(os.path_style(), kConfig, KeptKind::news);
    TextSink out;
    EXPECT_FALSE(launcher::load_kept_reply(os, path, KeptKind::news));
    launcher::keep_reply(os, path, KeptKind::news, {news(), kDecember}, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(launcher::load_kept_reply(os, path, KeptKind::news), (KeptReply{news(), kDecember}));

    // A failed write keeps the older reply and says why.
    os.fail_writes(true);
    launcher::keep_reply(os, path, KeptKind::news, {news(), kDecember + 60}, out);
    EXPECT_EQ(out.str(), "Kept reply save error: [Errno 28] No space left on device\n");
    EXPECT_EQ(launcher::load_kept_reply(os, path, KeptKind::news)->received_at, kDecember);

    // Unreadable or oversized files read as nothing kept.
    os.refuse_reads(path);
    EXPECT_FALSE(launcher::load_kept_reply(os, path, KeptKind::news));
    const std::string big = launcher::kept_reply_path(os.path_style(), kConfig, KeptKind::store);
    os.add_file(big, std::string(launcher::MAX_KEPT_REPLY_BYTES + 1, ' '));
    EXPECT_FALSE(launcher::load_kept_reply(os, big, KeptKind::store));
}

// Several workers keeping the same view's reply at once: every write lands
// whole, none takes another's temporary file.
TEST(KeptReplies, WritesOfOneProcessNeverCollide) {
    namespace fs = std::filesystem;
    const std::unique_ptr<platform::Platform> native = platform::make_native_platform();
    platform::Platform& os = *native;
    const fs::path folder =
        fs::temp_directory_path() / ("velmora kept " + std::to_string(os.process_id()) + " ş!");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "kept_library.json").string();
    LockedSink out;
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) launcher::keep_reply(os, path, KeptKind::library, {library(), t * 100 + i}, out);
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(out.text(), "");
    const auto kept = launcher::load_kept_reply(os, path, KeptKind::library);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->reply, library());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary sibling left
    fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora::testing
