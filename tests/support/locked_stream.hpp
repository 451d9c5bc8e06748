// An output stream that several threads may write to at once, for capturing
// diagnostic lines in tests while background threads are running.
#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace velmora::testing {

class LockedStream : public std::ostream {
public:
    LockedStream() : std::ostream(&buffer_) {}
    std::string text() const {
        std::lock_guard<std::mutex> lock(buffer_.mutex);
        return buffer_.text;
    }
    // The text in the pieces the stream was handed, one per write: a line
    // written in one piece cannot have another thread's output inside it.
    std::vector<std::string> pieces() const {
        std::lock_guard<std::mutex> lock(buffer_.mutex);
        return buffer_.pieces;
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
    struct Buffer : std::streambuf {
        mutable std::mutex mutex;
        std::string text;
        std::vector<std::string> pieces;
        int_type overflow(int_type c) override {
            if (c != traits_type::eof()) {
                std::lock_guard<std::mutex> lock(mutex);
                text += static_cast<char>(c);
                pieces.emplace_back(1, static_cast<char>(c));
            }
            return c;
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            std::lock_guard<std::mutex> lock(mutex);
            text.append(s, static_cast<std::size_t>(n));
            pieces.emplace_back(s, static_cast<std::size_t>(n));
            return n;
        }
    };
    Buffer buffer_;
};

}  // namespace velmora::testing
