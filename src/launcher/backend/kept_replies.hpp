// The last good replies of the library, the store and the patch notes, kept
// beside the settings file so that a view can show them, with the time they
// were received, when the backend cannot be reached. One small file per
// view, replaced as a whole (Platform::replace_file_atomically), never
// larger than MAX_KEPT_REPLY_BYTES; what is written always reads back the
// same. A file that is missing, too large, not of this grammar or of
// another view reads as nothing kept.
//
// A kept file is one JSON object in UTF-8, written without blanks:
//   {"format":1,"kind":"library","received_at":1797500700,"reply":[...]}
// `received_at` is the time the reply arrived, in whole seconds since
// 1970-01-01 UTC; `reply` is the view's records as the view reads them: the
// library's list, the store's packages (arrays), and for the patch notes
// {"changelogs":[...],"roadmap":[...]}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/diagnostic_sink.hpp"
#include "core/path_style.hpp"
#include "platform/platform.hpp"

namespace velmora::launcher {

enum class KeptKind { library, store, news };

// A kept file is read up to this size; a reply whose file would be larger
// is not kept (a backend reply itself is read up to 8 MiB).
inline constexpr std::size_t MAX_KEPT_REPLY_BYTES = std::size_t{9} << 20;
// The latest time a kept file may name (9999-12-31 23:59:59 UTC).
inline constexpr std::int64_t MAX_KEPT_TIME = 253'402'300'799;

struct KeptReply {
    nlohmann::json reply;
    std::int64_t received_at = 0;  // seconds since 1970-01-01 UTC
    bool operator==(const KeptReply&) const = default;
};

// "kept_library.json", "kept_store.json", "kept_news.json".
const char* kept_reply_file_name(KeptKind kind);
// The kind's file in the folder of the settings file `config_file`.
std::string kept_reply_path(core::PathStyle style, std::string_view config_file, KeptKind kind);

// Whether `reply` has the kind's shape (an array; for the patch notes an
// object holding the arrays "changelogs" and "roadmap").
bool is_kept_shape(KeptKind kind, const nlohmann::json& reply);

// The reply a kept file of `kind` holds, or none.
std::optional<KeptReply> parse_kept_reply(KeptKind kind, std::string_view bytes);
// The file's bytes, or none when the reply has not the kind's shape, the
// time is out of range, or the file would be over the limits of the reader.
std::optional<std::string> format_kept_reply(KeptKind kind, const KeptReply& kept);

// Replaces the kind's file at `path` with `kept`. Any thread: the writes of
// one process are made one at a time. A reply that cannot be kept, or a
// failed write, leaves the file as it was and writes the line
// "Kept reply save error: {e}"; never throws.
void keep_reply(platform::Platform& platform, const std::string& path, KeptKind kind, const KeptReply& kept,
                core::DiagnosticSink& out);
// The reply kept at `path`, or none; never throws.
std::optional<KeptReply> load_kept_reply(const platform::Platform& platform, const std::string& path,
                                         KeptKind kind);

}  // namespace velmora::launcher
