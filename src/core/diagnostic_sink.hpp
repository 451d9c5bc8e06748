// Where the launcher's diagnostic lines go. Each write is one whole piece
// (a line, or a message with its trace) that reaches its destination at
// once, so pieces written by several threads never mix. The sinks that
// write somewhere (the standard streams, the log file) live above core.
#pragma once

#include <string_view>

namespace velmora::core {

class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    virtual void write(std::string_view text) = 0;
};

}  // namespace velmora::core
