// What a view shows once its fetch has ended: the live reply, which is kept
// beside the settings for later (kept_replies.hpp); when the read failed
// (no connection, time-out, error status, invalid body), the reply kept
// from an earlier fetch and the time it arrived; or, with nothing kept,
// nothing but the fact that the backend could not be reached. Runs on the
// fetch's worker thread; touches only the platform's files.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/diagnostic_sink.hpp"
#include "launcher/backend/api_client.hpp"
#include "launcher/backend/kept_replies.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

struct ShownReply {
    enum class Source { live, kept, unreachable };
    Source source = Source::unreachable;
    nlohmann::json records;        // the view's records (kept shape when kept)
    std::int64_t received_at = 0;  // when a kept reply arrived
};

// Where a view's reply is kept.
struct KeptPlace {
    platform::Platform& platform;
    std::string path;
    KeptKind kind;
    core::DiagnosticSink& out;
};

// A fetch that ended with `outcome` and produced `records` (the view's
// records, or the fallback): a live reply is kept with the time `now` when
// it has the kind's shape, and shown as it is; a failed one gives way to the
// kept reply, or to nothing. An aborted fetch is shown nowhere and reads
// nothing.
ShownReply settle_reply(const KeptPlace& place, FetchOutcome outcome, nlohmann::json records, std::int64_t now);

// Seconds since 1970-01-01 UTC, now.
std::int64_t seconds_now();

}  // namespace velmora::launcher
