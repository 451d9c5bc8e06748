// What a view is given once its fetch has ended: a live reply is shown and
// kept, a failed one gives way to the kept reply or to nothing.
#include <gtest/gtest.h>

#include <string>

#include "launcher/backend/shown_reply.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using launcher::FetchOutcome;
using launcher::KeptKind;
using launcher::ShownReply;
using nlohmann::json;

constexpr const char* kKept = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\kept_store.json";
constexpr std::int64_t kEarlier = 1797500000;
constexpr std::int64_t kNow = 1797514500;

class ShownReplies : public ::testing::Test {
protected:
    ShownReplies() { os.add_folder("C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora"); }
    ShownReply settle(FetchOutcome outcome, json records) {
        return launcher::settle_reply({os, kKept, KeptKind::store, out}, outcome, std::move(records), kNow);
    }
    void keep_earlier() { launcher::keep_reply(os, kKept, KeptKind::store, {earlier, kEarlier}, out); }

    MemoryPlatform os;
    TextSink out;
    const json earlier = json::array({{{"title", "Eski Paket"}, {"price", 99}}});
    const json live = json::array({{{"title", "Yeni Paket — Şişli"}, {"price", 149.9}}});
};

TEST_F(ShownReplies, ALiveReplyIsShownAndReplacesTheKeptOne) {
    keep_earlier();
    const ShownReply shown = settle(FetchOutcome::live, live);
    EXPECT_EQ(shown.source, ShownReply::Source::live);
    EXPECT_EQ(shown.records, live);
    EXPECT_EQ(launcher::load_kept_reply(os, kKept, KeptKind::store), (launcher::KeptReply{live, kNow}));

    // A genuinely empty reply is live too, and is what is kept from then on.
    EXPECT_EQ(settle(FetchOutcome::live, json::array()).source, ShownReply::Source::live);
    EXPECT_EQ(launcher::load_kept_reply(os, kKept, KeptKind::store)->reply, json::array());
    EXPECT_EQ(out.str(), "");
}

TEST_F(ShownReplies, ALiveReplyOfAnotherShapeIsShownButNotKept) {
    keep_earlier();
    const ShownReply shown = settle(FetchOutcome::live, json::object());
    EXPECT_EQ(shown.source, ShownReply::Source::live);
    EXPECT_EQ(launcher::load_kept_reply(os, kKept, KeptKind::store)->reply, earlier);
}

TEST_F(ShownReplies, AFailedFetchShowsTheKeptReplyOrNothing) {
    for (const FetchOutcome failure : {FetchOutcome::transport_error, FetchOutcome::timed_out,
                                       FetchOutcome::error_status, FetchOutcome::invalid_body}) {
        SCOPED_TRACE(static_cast<int>(failure));
        os.remove_file_or_link(kKept);
        EXPECT_EQ(settle(failure, json::array()).source, ShownReply::Source::unreachable);
        keep_earlier();
        const ShownReply shown = settle(failure, json::array());
        EXPECT_EQ(shown.source, ShownReply::Source::kept);
        EXPECT_EQ(shown.records, earlier);
        EXPECT_EQ(shown.received_at, kEarlier);
    }
    // A kept file that does not read is nothing kept.
    os.add_file(kKept, R"({"format":1,"kind":"library","received_at":5,"reply":[]})");
    EXPECT_EQ(settle(FetchOutcome::timed_out, json::array()).source, ShownReply::Source::unreachable);
}

}  // namespace
}  // namespace velmora::testing
