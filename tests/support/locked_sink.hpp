// A diagnostic sink that several threads may write to at once, for capturing
// diagnostic lines in tests while background threads are running.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic_sink.hpp"

namespace velmora::testing {

class LockedSink final : public core::DiagnosticSink {
public:
    void write(std::string_view text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(text);
        pieces_.emplace_back(text);
    }
    std::string text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    // The text in the pieces the sink was handed, one per write: a line
    // written in one piece cannot have another thread's output inside it.
    std::vector<std::string> pieces() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pieces_;
    }
    // The lines that begin with `prefix`, joined with "\n" after each.
    std::string lines_starting(const std::string& prefix) const {
        std::string all = text(), found;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t stop = all.find('\n', start);
            if (stop == std::string::npos) stop = all.size();
            if (all.compare(start, prefix.size(), prefix) == 0) found += all.substr(start, stop - start) + "\n";
            start = stop + 1;
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    std::vector<std::string> pieces_;
};

}  // namespace velmora::testing
