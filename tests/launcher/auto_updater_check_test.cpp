// The update check against the demo backend on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "demo_server.hpp"
#include "support/demo_fixture.hpp"
#include "core/utf8.hpp"
#include "launcher/update/auto_updater.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using launcher::AutoUpdater;
using launcher::UpdateInfo;
using namespace std::chrono_literals;

// Runs AutoUpdater::check_for_updates against a demo server on loopback and judges it by the
// optional UpdateInfo it returns and by the text it leaves in a sink. Tests choose the reply by
// storing a version.json document or by setting a fault on a route, then make the check. Three
// outcomes are told apart: an offer, no offer with no text, and no offer with one error line. The
// sink is shared by the checks of a test, so it has to be emptied before a further check whose
// text is judged.
constexpr const char* VERSION_ROUTE = "/api/launcher/version";
constexpr const char* SITE = "https://site.example";
const std::string FALLBACK_URL = std::string(SITE) + "/Velmora_Launcher.exe";

class UpdateCheck : public ::testing::Test {
protected:
    UpdateCheck() : server(demo::DemoOptions{VELMORA_DEMO_DATA_DIR, "key", ""}) {
        server.start();
        // The site and the API get different hosts, so a download address built from site_url
        // cannot be mistaken for one built from api_base_url.
        config.site_url = SITE;
        config.api_base_url = server.base_url();
    }

    // A new updater is built on each call, so one check cannot pass state to the next through the
    // object.
    AutoUpdater updater(std::string current = "v1.1.0") {
        return AutoUpdater(platform, config, current, server.base_url() + VERSION_ROUTE);
    }
    // Emptying the sink before the check makes out.str() hold this call's text alone, which lets
    // tests call it in a loop and judge record by record.
    std::optional<UpdateInfo> check(const std::string& record, const std::string& current = "v1.1.0") {
        server.set_document("version.json", record);
        out.str("");
        return updater(current).check_for_updates(out, 2s);
    }
    // Replaces the version route's normal answer with the given status and body. Unlike check(),
    // it neither runs the check nor empties the sink; callers that loop do both themselves.
    void serve_body(int status, std::string body, std::string content_type = "application/json") {
        demo::Fault fault;
        fault.kind = demo::Fault::Kind::status;
        fault.status = status;
        fault.body = std::move(body);
        fault.content_type = std::move(content_type);
        server.set_fault(VERSION_ROUTE, fault);
    }
    // The output holds exactly one "Update check error: ..." line.
    void expect_one_error_line() const {
        const std::string text = out.str();
        // With position 0, rfind can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind("Update check error: ", 0), 0u) << text;
        // The bare prefix and newline are 21 characters, so a passing text has at least one
        // character of reason.
        EXPECT_GT(text.size(), std::string("Update check error: \n").size()) << text;
        // The first newline must be the last character. For an empty text both sides would be npos
        // and agree; the prefix test above is what rejects that case.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    }

    demo::DemoServer server;
    MemoryPlatform platform;
    launcher::BackendConfig config;
    TextSink out;
};

TEST_F(UpdateCheck, ReadsANewerRecordIntoAnOffer) {
    const auto info = check(R"({"version": "v1.2.0", "download_url": "https://cdn.example/V.exe",
        "sha256_hash": "  AB12CD  ", "release_notes": "• Yeni\n• Daha hızlı", "is_mandatory": false,
        "min_required_version": "v1.0.0", "extra": [1, 2]})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "v1.2.0");
    EXPECT_EQ(info->download_url, "https://cdn.example/V.exe");
    // The record's "  AB12CD  " comes out trimmed and in lower case.
    EXPECT_EQ(info->sha256_hash, "ab12cd");
    EXPECT_EQ(info->release_notes, "• Yeni\n• Daha hızlı");
    EXPECT_FALSE(info->is_mandatory);
    EXPECT_EQ(out.str(), "");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, VERSION_ROUTE);
}

TEST_F(UpdateCheck, DefaultsForAbsentFields) {
    const auto info = check(R"({"version": "v2"})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "v2");
    EXPECT_EQ(info->download_url, FALLBACK_URL);
    EXPECT_EQ(info->sha256_hash, "");
    EXPECT_EQ(info->release_notes, launcher::DEFAULT_RELEASE_NOTES);
    EXPECT_EQ(std::string(launcher::DEFAULT_RELEASE_NOTES).rfind("• ", 0), 0u);
    // An absent field means mandatory, whereas an explicit null means optional (see
    // ReadsMandatoryByTheTruthOfTheValue).
    EXPECT_TRUE(info->is_mandatory);
    EXPECT_EQ(out.str(), "");
}

// Records that offer nothing, silently.
TEST_F(UpdateCheck, OffersNothingWithoutANewerVersion) {
    // Covers equal versions with or without the "v", older or shorter ones, text without numbers,
    // and empty or zero values, which count as no version. The last record has a null digest, an
    // error beside a newer version, yet stays silent here: without a version the digest does not
    // matter.
    const char* const records[] = {
        R"({"version": "v1.1.0"})",   R"({"version": "1.1.0"})",  R"({"version": "v1.1.0 "})",
        R"({"version": "v1.0.9"})",   R"({"version": "v1.1"})",   R"({"version": "beta"})",
        R"({})",                       R"({"version": null})",     R"({"version": ""})",
        R"({"version": false})",      R"({"version": 0})",        R"({"version": 0.0})",
        R"({"version": []})",         R"({"version": {}})",       R"({"download_url": "x", "sha256_hash": null})",
    };
    for (const char* record : records) {
        EXPECT_FALSE(check(record)) << record;
        EXPECT_EQ(out.str(), "") << record;
    }
}

TEST_F(UpdateCheck, ComparesWithTheCurrentVersionTrimmed) {
    EXPECT_FALSE(check(R"({"version": "v1.1.0"})", "  v1.1.0\t"));
    EXPECT_TRUE(check(R"({"version": "v1.1.1"})", "  v1.1.0\t"));
    // Both numbers have 20 digits and exceed 64 bits. Clamping them, or comparing them as doubles,
    // would make them equal and lose the offer.
    EXPECT_TRUE(check(R"({"version": "v1.99999999999999999999"})", "v1.99999999999999999998"));
}

// Records whose reading fails: one diagnostic line and no offer.
TEST_F(UpdateCheck, WritesOneLineForFieldsOfTheWrongType) {
    // A version that is neither text nor an empty or zero value is an error, not a missing
    // version. A null digest fails too, although an absent one reads as "". The last five are
    // valid JSON whose top level is not an object.
    const char* const records[] = {
        R"({"version": 2})",          R"({"version": 1.5})",      R"({"version": true})",
        R"({"version": [1]})",        R"({"version": {"a": 1}})",
        R"({"version": "v2", "sha256_hash": null})",
        R"({"version": "v2", "sha256_hash": 12})",
        R"({"version": "v2", "sha256_hash": ["ab"]})",
        R"([])", R"([{"version": "v2"}])", R"("v2")", R"(null)", R"(3)",
    };
    for (const char* record : records) {
        EXPECT_FALSE(check(record)) << record;
        expect_one_error_line();
    }
}

TEST_F(UpdateCheck, FallsBackToTheBuiltInSiteForAnEmptyDownloadAddress) {
    for (const char* url : {"null", "\"\"", "false", "0", "[]", "{}"}) {
        const auto info = check(std::string(R"({"version": "v2", "download_url": )") + url + "}");
        ASSERT_TRUE(info) << url;
        EXPECT_EQ(info->download_url, FALLBACK_URL) << url;
    }
    // A present address that is not text is kept in its JSON form; the
    // download then fails on it.
    const auto info = check(R"({"version": "v2", "download_url": 5})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->download_url, "5");
}

TEST_F(UpdateCheck, KeepsEmptyNotesAndReplacesNotesThatAreNotText) {
    auto notes = [&](const std::string& value) {
        const auto info = check(R"({"version": "v2", "release_notes": )" + value + "}");
        // The marker makes a missing offer show up as a failed comparison instead of dereferencing
        // an empty optional.
        return info ? info->release_notes : std::string("<none>");
    };
    // Empty notes are kept, while an empty download address is replaced by the fallback.
    EXPECT_EQ(notes("\"\""), "");
    EXPECT_EQ(notes("\"  x  \""), "  x  ");
    EXPECT_EQ(notes("null"), launcher::DEFAULT_RELEASE_NOTES);
    EXPECT_EQ(notes("7"), launcher::DEFAULT_RELEASE_NOTES);
}

TEST_F(UpdateCheck, ReadsMandatoryByTheTruthOfTheValue) {
    // Null, false, zero and empty text or containers count as false, the rest as true. Text is not
    // interpreted, so "false" and "0" are true, and [0] is true because it has an element.
    const std::pair<const char*, bool> cases[] = {
        {"false", false}, {"null", false}, {"0", false},  {"0.0", false}, {"\"\"", false},
        {"[]", false},    {"{}", false},   {"true", true}, {"1", true},    {"-1", true},
        {"\"false\"", true}, {"\"0\"", true}, {"[0]", true}, {"{\"a\": false}", true}, {"0.5", true},
    };
    for (const auto& [value, mandatory] : cases) {
        const auto info = check(std::string(R"({"version": "v2", "is_mandatory": )") + value + "}");
        ASSERT_TRUE(info) << value;
        EXPECT_EQ(info->is_mandatory, mandatory) << value;
    }
}

TEST_F(UpdateCheck, IsSilentForAnErrorStatus) {
    for (int status : {400, 404, 500, 503}) {
        // The body alone would be an offer over v1.1.0, so only the status can be the reason for
        // refusing it.
        serve_body(status, R"({"version": "v9.9.9"})");
        out.str("");
        EXPECT_FALSE(updater().check_for_updates(out, 2s)) << status;
        EXPECT_EQ(out.str(), "") << status;
    }
}

TEST_F(UpdateCheck, WritesOneLineForABodyThatIsNotJson) {
    // An HTML page, an empty body and an object without its closing brace; status 200 lets them
    // get as far as parsing.
    for (const char* body : {"<html><body>Bakımdayız</body></html>", "", "{\"version\": \"v2\""}) {
        serve_body(200, body, "text/html");
        out.str("");
        EXPECT_FALSE(updater().check_for_updates(out, 2s)) << body;
        expect_one_error_line();
    }
}

// A reply's broken bytes and line ends reach the error text; the line
// carries them as U+FFFD and escapes.
TEST_F(UpdateCheck, TheErrorLineIsOneLineOfValidUtf8) {
    serve_body(200, "\xFF\xFE", "text/html");
    EXPECT_FALSE(updater().check_for_updates(out, 2s));
    expect_one_error_line();
    EXPECT_TRUE(core::is_valid_utf8(out.str())) << out.str();
    // These three bytes are U+FFFD in UTF-8. Valid UTF-8 alone would not prove replacement, since
    // dropping the bad bytes would pass that test too.
    EXPECT_NE(out.str().find("\xEF\xBF\xBD"), std::string::npos) << out.str();
}

TEST_F(UpdateCheck, FollowsARedirect) {
    server.set_document("version.json", R"({"version": "v3"})");
    demo::Fault fault;
    fault.kind = demo::Fault::Kind::redirect;
    fault.location = server.base_url() + VERSION_ROUTE;
    server.set_fault("/moved", fault);
    // Built by hand because updater() is tied to VERSION_ROUTE, and this check must start at the
    // redirecting address.
    const AutoUpdater moved(platform, config, "v1.1.0", server.base_url() + "/moved");
    const auto info = moved.check_for_updates(out, 2s);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "v3");
}

TEST_F(UpdateCheck, GivesUpOnAStalledServerAfterTheTimeOut) {
    demo::Fault fault;
    fault.kind = demo::Fault::Kind::stall;
    server.set_fault(VERSION_ROUTE, fault);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(updater().check_for_updates(out, 300ms));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    expect_one_error_line();
    // The lower bound shows that the check really waited instead of failing at once; it leaves 50
    // ms of slack below the time-out.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 5s);
}

// A server that drips keeps the read time-out from ever running out; the
// deadline (twice the time-out) ends the check with the ordinary line.
TEST_F(UpdateCheck, GivesUpOnADrippingServerAtItsDeadline) {
    demo::Fault drip;
    drip.kind = demo::Fault::Kind::trickle;
    // One byte every 100 ms keeps the gaps well under the 300 ms read time-out, so only the
    // overall deadline of 600 ms can end the check.
    drip.cut_after = 1;
    drip.interval = 100ms;
    server.set_fault(VERSION_ROUTE, drip);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(updater().check_for_updates(out, 300ms));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    expect_one_error_line();
    EXPECT_NE(out.str().find("Request timed out: no complete answer within 600 ms"), std::string::npos) << out.str();
    EXPECT_GE(elapsed, 600ms);
    EXPECT_LT(elapsed, 1100ms);
}

// The launcher closing during the check: the request ends at once, offers
// nothing and writes nothing.
TEST_F(UpdateCheck, AnAbortEndsTheCheckAtOnceAndSilently) {
    demo::Fault fault;
    fault.kind = demo::Fault::Kind::stall;
    server.set_fault(VERSION_ROUTE, fault);
    auto abort = std::make_shared<std::atomic<bool>>(false);
    std::thread closing([abort] {
        std::this_thread::sleep_for(300ms);
        abort->store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    // The 30 s time-out is far beyond the bound below, so only the flag, raised after 300 ms, can
    // end the stalled request in time.
    EXPECT_FALSE(updater().check_for_updates(out, 30s, abort));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The thread must be joined before it goes out of scope, or its destructor would terminate the
    // program. The check above is an EXPECT, which does not return early and skip this.
    closing.join();
    EXPECT_EQ(out.str(), "");
    EXPECT_LT(elapsed, 1300ms);
}

TEST_F(UpdateCheck, WritesOneLineWhenTheServerIsUnreachableOrLoops) {
    demo::Fault loop;
    loop.kind = demo::Fault::Kind::redirect_loop;
    server.set_fault(VERSION_ROUTE, loop);
    EXPECT_FALSE(updater().check_for_updates(out, 2s));
    expect_one_error_line();

    const LoopbackPort refused(LoopbackPort::Mode::refuse);
    // Clears the line left by the redirect loop; two lines together would fail the one-line test.
    out.str("");
    const AutoUpdater gone(platform, config, "v1.1.0", refused.url() + VERSION_ROUTE);
    EXPECT_FALSE(gone.check_for_updates(out, 2s));
    expect_one_error_line();
}

}  // namespace
}  // namespace velmora::testing
