// Every backend reply read through the bounded JSON reader: a reply nested
// as deep as the limit is read as before, one level deeper is an invalid
// reply with the ordinary fallback and diagnostic line, and a hostile
// 400,000-level reply costs nothing but that line.
#if VELMORA_HAVE_DEMO

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/bounded_json.hpp"
#include "launcher/backend/api_client.hpp"
#include "launcher/update/auto_updater.hpp"
#include "support/demo_fixture.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using nlohmann::json;

constexpr std::size_t LIMIT = core::DEFAULT_JSON_LIMITS.max_depth;
const std::string TOO_DEEP = "JSON nesting deeper than 128 levels";

// `inner` inside `levels` arrays.
std::string nested(std::size_t levels, const std::string& inner = "1") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

struct Reply {
    std::string name;
    std::string route;
    // A body whose deepest value sits `depth` levels down.
    std::function<std::string(std::size_t depth)> body;
    // Calls the client and returns its result.
    std::function<json(const launcher::BackendConfig&, core::DiagnosticSink&)> call;
    std::string error_prefix;  // empty: the reader falls back silently
    json fallback;
};

std::vector<Reply> replies() {
    const json empty_library = {{"library", json::array()}};
    auto library = [](const launcher::BackendConfig& c, core::DiagnosticSink& out) {
        return launcher::fetch_user_library(c, {}, out);
    };
    auto store = [](const launcher::BackendConfig& c, core::DiagnosticSink& out) {
        return launcher::fetch_store_packages(c, out);
    };
    auto changelogs = [](const launcher::BackendConfig& c, core::DiagnosticSink&) {
        return launcher::fetch_live_news_and_roadmap(c).first;
    };
    auto roadmap = [](const launcher::BackendConfig& c, core::DiagnosticSink&) {
        return launcher::fetch_live_news_and_roadmap(c).second;
    };
    auto version = [](const launcher::BackendConfig& c, core::DiagnosticSink& out) {
        return launcher::check_launcher_version(c, out);
    };
    auto in_object = [](std::string key) {
        return [key](std::size_t depth) { return "{\"" + key + "\": " + nested(depth - 1) + "}"; };
    };
    auto bare = [](std::size_t depth) { return nested(depth); };
    return {
        {"library", "/api/launcher/library", in_object("library"), library, "Library fetch error: ", empty_library},
        {"store", "/rest/v1/mod_packages", bare, store, "Store fetch error: ", json::array()},
        {"changelogs", "/rest/v1/changelogs", bare, changelogs, "", json::array()},
        {"roadmap", "/rest/v1/roadmap_items", bare, roadmap, "", json::array()},
        {"version record", "/api/launcher/version", in_object("version"), version, "Version check error: ", {}},
    };
}

TEST(JsonLimitsTest, EachReplyIsReadAtTheDepthLimitAndRefusedOneLevelDeeper) {
    for (const Reply& reply : replies()) {
        SCOPED_TRACE(reply.name);
        DemoBackend backend;
        const launcher::BackendConfig config = backend.config();

        backend.fail_with_status(reply.route, 200, reply.body(LIMIT));
        TextSink at_limit;
        EXPECT_EQ(reply.call(config, at_limit), json::parse(reply.body(LIMIT)));
        EXPECT_EQ(at_limit.str(), "");

        backend.fail_with_status(reply.route, 200, reply.body(LIMIT + 1));
        TextSink past_limit;
        const json fallback =
            reply.fallback.is_null() ? launcher::fallback_version_record(config) : reply.fallback;
        EXPECT_EQ(reply.call(config, past_limit), fallback);
        EXPECT_EQ(past_limit.str(), reply.error_prefix.empty() ? "" : reply.error_prefix + TOO_DEEP + "\n");
    }
}

TEST(JsonLimitsTest, AVersionValueNested400000DeepGivesTheFallbackAndOneLine) {
    DemoBackend backend;
    // Sending 800 KB of brackets can outlast the fixture's short read wait on
    // a loaded machine; the depth, not the wait, is what this test is about.
    launcher::BackendConfig config = backend.config();
    const auto wait = std::chrono::milliseconds(5000);
    config.timeouts = {wait, wait, wait, wait};
    backend.fail_with_status("/api/launcher/version", 200, "{\"version\": " + nested(400'000) + "}");

    TextSink out;
    EXPECT_EQ(launcher::check_launcher_version(config, out), launcher::fallback_version_record(config));
    EXPECT_EQ(out.str(), "Version check error: " + TOO_DEEP + "\n");

    MemoryPlatform platform;
    launcher::AutoUpdater updater(platform, config, "v1.1.0", backend.url("/api/launcher/version"));
    TextSink check_out;
    EXPECT_FALSE(updater.check_for_updates(check_out, std::chrono::seconds(5)));
    EXPECT_EQ(check_out.str(), "Update check error: " + TOO_DEEP + "\n");
}

TEST(JsonLimitsTest, TheUpdateCheckReadsARecordAtTheLimitAndRefusesOneDeeper) {
    DemoBackend backend;
    const launcher::BackendConfig config = backend.config();
    MemoryPlatform platform;
    launcher::AutoUpdater updater(platform, config, "v1.1.0", backend.url("/api/launcher/version"));
    auto record = [](std::size_t depth) { return R"({"version": "v9.0.0", "extra": )" + nested(depth - 1) + "}"; };

    backend.fail_with_status("/api/launcher/version", 200, record(LIMIT));
    TextSink at_limit;
    const auto offer = updater.check_for_updates(at_limit, std::chrono::seconds(5));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "v9.0.0");
    EXPECT_EQ(at_limit.str(), "");

    backend.fail_with_status("/api/launcher/version", 200, record(LIMIT + 1));
    TextSink past_limit;
    EXPECT_FALSE(updater.check_for_updates(past_limit, std::chrono::seconds(5)));
    EXPECT_EQ(past_limit.str(), "Update check error: " + TOO_DEEP + "\n");
}

}  // namespace
}  // namespace velmora::testing

#endif  // VELMORA_HAVE_DEMO
