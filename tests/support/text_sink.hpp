// Diagnostic sinks for tests and benchmarks: one that keeps what is written
// (for one thread), one that drops it.
#pragma once

#include <string>
#include <string_view>

#include "core/diagnostic_sink.hpp"

namespace velmora::testing {

class TextSink final : public core::DiagnosticSink {
public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& str() const { return text_; }
    void str(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

class DiscardingSink final : public core::DiagnosticSink {
public:
    void write(std::string_view) override {}
};

}  // namespace velmora::testing
