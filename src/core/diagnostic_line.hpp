// Diagnostic lines: what the launcher writes about a failure, on standard
// output or standard error. Error texts carry outside bytes (a server's
// reply, a file's name, a Tcl message), so every line is made one line of
// valid UTF-8 before it is written, and a secret it may hold is hidden.
#pragma once

#include <string>
#include <string_view>

#include "core/diagnostic_sink.hpp"

namespace velmora::core {

// What stands for a hidden secret.
inline constexpr std::string_view HIDDEN_TEXT = "[hidden]";

// Every occurrence of `secret` replaced by HIDDEN_TEXT, in one pass from the
// left that never looks at what it wrote (so a secret that is part of
// HIDDEN_TEXT cannot loop). An empty secret hides nothing.
std::string hide_secret(std::string_view text, std::string_view secret);

// The text as one line of valid UTF-8: each maximal ill-formed subpart
// becomes U+FFFD, and the control characters are escaped: tab, LF and CR as
// \t, \n and \r, the other C0 characters and DEL as \xHH, the C1 controls
// and the line and paragraph separators U+2028/U+2029 as \uHHHH.
// Backslashes stay as they are (Windows paths read as themselves).
std::string one_line_text(std::string_view text);

// A diagnostic line ready to write: the line's own `prefix` ("Store fetch
// error: ") and the `detail` it reports (an error's text) with the secret
// hidden in the raw detail, both made one_line_text, then "\n".
std::string diagnostic_line(std::string_view prefix, std::string_view detail, std::string_view secret = {});

// Multi-line diagnostic text (a message and its trace): each of its lines
// (split at LF) made one_line_text, joined with LF, with a final "\n".
std::string diagnostic_lines(std::string_view text);

// Writes diagnostic_line(prefix, detail, secret) in one piece, so a line
// from another thread cannot land inside it.
void write_diagnostic_line(DiagnosticSink& out, std::string_view prefix, std::string_view detail = {},
                           std::string_view secret = {});

}  // namespace velmora::core
