/*
 * Finds a free file name by trying to create each candidate in turn, so the test for a taken name
 * and the creation are one step and no other program can slip in between.
 */
#include "launcher/unique_file.hpp"

namespace velmora::launcher {

namespace {

// "<stem>_<counter><extension>", or "<stem><extension>" for counter 0.
std::string candidate_name(const std::string& stem, int counter, std::string_view extension) {
    std::string path = stem;
    if (counter > 0) {
        path += '_';
        path += std::to_string(counter);
    }
    path += extension;
    return path;
}

}  // namespace

CreatedFile create_unique_file(platform::Platform& platform, const std::string& stem, std::string_view extension) {
    for (int counter = 0; counter <= MAX_NAME_COUNTER; ++counter) {
        std::string path = candidate_name(stem, counter, extension);
        // A null result means the name is taken and the next counter is tried; an exception passes
        // straight to the caller.
        if (auto file = platform.create_new_file(path)) return {std::move(path), std::move(file)};
    }
    std::string message = "[Errno 17] File exists: '";
    // Counters 0 to 999 make 1000 attempts; the message names the last one,
    // "<stem>_999<extension>".
    message += candidate_name(stem, MAX_NAME_COUNTER, extension);
    message += '\'';
    throw platform::PlatformError(message);
}

}  // namespace velmora::launcher
