// The process's standard output and standard error as diagnostic sinks, and
// the one copy of everything written to them that the launcher's log keeps.
#pragma once

#include <cstdio>
#include <string_view>

#include "core/diagnostic_sink.hpp"

namespace velmora::platform {

// Standard output or standard error through the C library, flushed after
// every piece; the library's lock on the stream keeps a piece whole. (No
// C++ stream: the runtime's stream and locale set-up alone made up a tenth
// of the launcher's resident code.) Each piece also goes to the copy sink
// while one is set.
class StandardStreamSink final : public core::DiagnosticSink {
public:
    explicit StandardStreamSink(std::FILE* stream) : stream_(stream) {}
    void write(std::string_view text) override;

private:
    std::FILE* stream_;
};

// The process's standard output and standard error as sinks.
core::DiagnosticSink& standard_output();
core::DiagnosticSink& standard_error();

// Every piece written to either standard stream from now on is also written
// to `copy` (nullptr: no copy). The copy must outlive its use: unset it
// before it goes.
void copy_standard_streams_to(core::DiagnosticSink* copy);

}  // namespace velmora::platform
