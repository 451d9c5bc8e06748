// Where the launcher's diagnostic lines go. Each write is one whole piece
// (a line, or a message with its trace) that reaches its destination at
// once, so pieces written by several threads never mix.
#pragma once

#include <cstdio>
#include <string_view>

namespace velmora::core {

class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    virtual void write(std::string_view text) = 0;
};

// Standard output or standard error through the C library, flushed after
// every piece; the library's lock on the stream keeps a piece whole. (No
// C++ stream: the runtime's stream and locale set-up alone made up a tenth
// of the launcher's resident code.)
class StandardStreamSink final : public DiagnosticSink {
public:
    explicit StandardStreamSink(std::FILE* stream) : stream_(stream) {}
    void write(std::string_view text) override;

private:
    std::FILE* stream_;
};

// The process's standard output and standard error as sinks.
DiagnosticSink& standard_output();
DiagnosticSink& standard_error();

}  // namespace velmora::core
