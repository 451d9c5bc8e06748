/*
 * Saves backend replies as JSON files and reads them back only when they pass strict checks. Each
 * file holds one object: a format number, the kind, the time of receipt and the reply. keep_reply
 * builds that text, parses it again as a trial and replaces the file under a process-wide lock;
 * load_kept_reply reads without the lock. A file that cannot be read or parsed gives nullopt, and
 * a failed save costs one diagnostic line.
 */
#include "launcher/backend/kept_replies.hpp"

#include <exception>
#include <mutex>

#include "core/bounded_json.hpp"
#include "core/diagnostic_line.hpp"

namespace velmora::launcher {
namespace {

using nlohmann::json;

// A file with another number is ignored on reading, so raising this discards the replies already
// on disk.
constexpr int FORMAT = 1;

// A backend reply's own limits, plus the envelope around it: two levels
// (the file's object, and the patch notes' pair) and a few values.
constexpr core::JsonLimits KEPT_LIMITS{
    core::DEFAULT_JSON_LIMITS.max_depth + 2,
    core::DEFAULT_JSON_LIMITS.max_values + 16,
    MAX_KEPT_REPLY_BYTES,
};

// These names are written into the files and compared on reading; renaming one makes the existing
// files of that kind unreadable.
const char* kind_name(KeptKind kind) {
    switch (kind) {
        case KeptKind::library: return "library";
        case KeptKind::store: return "store";
        case KeptKind::news: return "news";
    }
    return "";
}

bool is_array_member(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_array();
}

// The whole number `value` holds, when it is one.
std::optional<std::int64_t> whole_number(const json& value) {
    // Unsigned comes first because is_number_integer() is true for unsigned values too. Without
    // the range test, 18446744073709551615 would convert to -1. A number such as 1.0 is stored as
    // floating point and gives nullopt.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(MAX_KEPT_TIME)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// The writes of this process, one at a time: the atomic replacement's
// temporary sibling is named for the process, so two writes of one file at
// once would take each other's sibling.
std::mutex& write_mutex() {
    // A local static is built on first use, and the language makes that safe when several threads
    // arrive at once.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

const char* kept_reply_file_name(KeptKind kind) {
    switch (kind) {
        case KeptKind::library: return "kept_library.json";
        case KeptKind::store: return "kept_store.json";
        case KeptKind::news: return "kept_news.json";
    }
    return "";
}

std::string kept_reply_path(core::PathStyle style, std::string_view config_file, KeptKind kind) {
    return core::join_path(style, core::parent_path(style, config_file), kept_reply_file_name(kind));
}

bool is_kept_shape(KeptKind kind, const json& reply) {
    // Library and store replies are kept as bare arrays, so an object such as {"library": []} is
    // refused.
    if (kind != KeptKind::news) return reply.is_array();
    return reply.is_object() && is_array_member(reply, "changelogs") && is_array_member(reply, "roadmap");
}

std::optional<KeptReply> parse_kept_reply(KeptKind kind, std::string_view bytes) {
    json file;
    try {
        file = core::parse_bounded_json(bytes, KEPT_LIMITS);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!file.is_object()) return std::nullopt;
    const auto format = file.find("format");
    const auto name = file.find("kind");
    const auto received = file.find("received_at");
    const auto reply = file.find("reply");
    // All four must be found before any is dereferenced. Further members are ignored.
    if (format == file.end() || name == file.end() || received == file.end() || reply == file.end())
        return std::nullopt;
    // An empty optional compares unequal to FORMAT, so a text "1" or a fraction is refused here as
    // well.
    if (whole_number(*format) != FORMAT) return std::nullopt;
    // Library and store replies share one shape, so only this name tells a store file from a
    // library file.
    if (!name->is_string() || name->get_ref<const std::string&>() != kind_name(kind)) return std::nullopt;
    const std::optional<std::int64_t> time = whole_number(*received);
    // The lower bound is needed here because whole_number() lets negative numbers through.
    if (!time || *time < 0 || *time > MAX_KEPT_TIME) return std::nullopt;
    if (!is_kept_shape(kind, *reply)) return std::nullopt;
    return KeptReply{std::move(*reply), *time};
}

std::optional<std::string> format_kept_reply(KeptKind kind, const KeptReply& kept) {
    if (!is_kept_shape(kind, kept.reply) || kept.received_at < 0 || kept.received_at > MAX_KEPT_TIME)
        return std::nullopt;
    std::string bytes;
    try {
        // An empty store reply received at 5 gives
        // {"format":1,"kind":"store","received_at":5,"reply":[]}. The names need no escaping;
        // strict mode makes dump() throw on invalid UTF-8 instead of altering the text.
        bytes = "{\"format\":" + std::to_string(FORMAT) + ",\"kind\":\"" + kind_name(kind) +
                "\",\"received_at\":" + std::to_string(kept.received_at) +
                ",\"reply\":" + kept.reply.dump(-1, ' ', false, json::error_handler_t::strict) + "}";
    } catch (const std::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
    // Over a limit of the reader (size, nesting, count): not kept, since it
    // would not read back.
    if (bytes.size() > MAX_KEPT_REPLY_BYTES) return std::nullopt;
    const std::optional<KeptReply> again = parse_kept_reply(kind, bytes);
    // The comparison catches values that change on the way: a NaN is dumped as null, reads back as
    // null and is therefore not kept.
    if (!again || again->reply != kept.reply) return std::nullopt;
    return bytes;
}

void keep_reply(platform::Platform& platform, const std::string& path, KeptKind kind, const KeptReply& kept,
                core::DiagnosticSink& out) {
    // Formatting and the trial parse happen before the lock is taken, so other writers wait only
    // for the file replacement.
    const std::optional<std::string> bytes = format_kept_reply(kind, kept);
    // Returning here leaves a file saved earlier as it was.
    if (!bytes) {
        core::write_diagnostic_line(out, "Kept reply save error: ",
                                    std::string(kind_name(kind)) + " reply over the limits of a kept reply");
        return;
    }
    try {
        const std::lock_guard lock(write_mutex());
        platform.replace_file_atomically(path, *bytes);
    } catch (const std::exception& e) {
        core::write_diagnostic_line(out, "Kept reply save error: ", e.what());
    }
}

std::optional<KeptReply> load_kept_reply(const platform::Platform& platform, const std::string& path,
                                         KeptKind kind) {
    if (!platform.exists(path)) return std::nullopt;
    try {
        // Reading is capped at the size the writer enforces, and an oversized, damaged or foreign
        // file is treated like an absent one, without a diagnostic line.
        return parse_kept_reply(kind, platform.read_file(path, MAX_KEPT_REPLY_BYTES));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmora::launcher
