// A kept reply as read from disk, for each view: what reads is of the
// view's shape and in the time range, and it is written back to a file that
// reads as the same reply and is written the same way again.
#include "fuzz_check.hpp"
#include "launcher/backend/kept_replies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora::launcher;
    const std::string_view text = velmora::fuzz::input_text(data, size);
    for (const KeptKind kind : {KeptKind::library, KeptKind::store, KeptKind::news}) {
        const std::optional<KeptReply> kept = parse_kept_reply(kind, text);
        if (!kept) continue;
        FUZZ_CHECK(is_kept_shape(kind, kept->reply), "a kept reply has the view's shape");
        FUZZ_CHECK(kept->received_at >= 0 && kept->received_at <= MAX_KEPT_TIME, "the time is in range");
        const std::optional<std::string> written = format_kept_reply(kind, *kept);
        FUZZ_CHECK(written.has_value(), "what was read can be kept again");
        const std::optional<KeptReply> again = parse_kept_reply(kind, *written);
        FUZZ_CHECK(again && *again == *kept, "the written file reads as the same reply");
        FUZZ_CHECK(format_kept_reply(kind, *again) == written, "writing is stable");
    }
    return 0;
}
