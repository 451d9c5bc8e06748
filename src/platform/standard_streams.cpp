#include "platform/standard_streams.hpp"

#include <atomic>

namespace velmora::platform {
namespace {

std::atomic<core::DiagnosticSink*> copy_sink{nullptr};

}  // namespace

void StandardStreamSink::write(std::string_view text) {
    // One call, which holds the stream's lock throughout: a piece is never
    // split by another thread's. A closed or full stream loses the piece,
    // as a C++ stream would; the copy still gets it.
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
    if (core::DiagnosticSink* copy = copy_sink.load(std::memory_order_acquire)) copy->write(text);
}

core::DiagnosticSink& standard_output() {
    static StandardStreamSink sink(stdout);
    return sink;
}

core::DiagnosticSink& standard_error() {
    static StandardStreamSink sink(stderr);
    return sink;
}

void copy_standard_streams_to(core::DiagnosticSink* copy) { copy_sink.store(copy, std::memory_order_release); }

}  // namespace velmora::platform
