/*
 * Settles what a view gets when its fetch ends: live records are passed on and also saved, a
 * failed fetch is answered from the saved copy, and an aborted one gives an empty result.
 */
#include "launcher/backend/shown_reply.hpp"

#include <chrono>
#include <optional>
#include <utility>

namespace velmora::launcher {

ShownReply settle_reply(const KeptPlace& place, FetchOutcome outcome, nlohmann::json records, std::int64_t now) {
    using Source = ShownReply::Source;
    if (outcome == FetchOutcome::live) {
        // The braces copy the records, so saving has to come before the move below.
        if (is_kept_shape(place.kind, records))
            keep_reply(place.platform, place.path, place.kind, {records, now}, place.out);
        return {Source::live, std::move(records), now};
    }
    if (outcome == FetchOutcome::aborted) return {};
    std::optional<KeptReply> kept = load_kept_reply(place.platform, place.path, place.kind);
    if (!kept) return {};
    return {Source::kept, std::move(kept->reply), kept->received_at};
}

std::int64_t seconds_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace velmora::launcher
