#include "core/diagnostic_sink.hpp"

namespace velmora::core {

void StandardStreamSink::write(std::string_view text) {
    // One call, which holds the stream's lock throughout: a piece is never
    // split by another thread's. A closed or full stream loses the piece,
    // as a C++ stream would.
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
}

DiagnosticSink& standard_output() {
    static StandardStreamSink sink(stdout);
    return sink;
}

DiagnosticSink& standard_error() {
    static StandardStreamSink sink(stderr);
    return sink;
}

}  // namespace velmora::core
