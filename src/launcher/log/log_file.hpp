// The launcher's log: every diagnostic line, with its time stamp, in
// `velmora.log` in the log folder (launcher/user_folders.hpp). A writer
// thread of its own does the file work, so the thread that writes a line
// (the interface thread, mostly) never waits for the disk. When the file
// would grow past the rotation size it becomes `velmora.log.1`, the older
// ones move up one number and the oldest beyond `kept_files` goes. Lines
// never hold the REST key or a web address's query: both are hidden again
// here, whatever the writer of the line did.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/diagnostic_sink.hpp"
#include "platform/file_system.hpp"

namespace velmora::launcher {

inline constexpr const char* LOG_FILE_NAME = "velmora.log";
inline constexpr std::uint64_t LOG_ROTATION_BYTES = std::uint64_t{1} << 20;
inline constexpr int LOG_KEPT_FILES = 3;

// "velmora.log" for 0, "velmora.log.N" for the N-th older file.
std::string log_file_name(int generation);

class LogFile final : public core::DiagnosticSink {
public:
    struct Options {
        std::uint64_t rotation_bytes = LOG_ROTATION_BYTES;
        int kept_files = LOG_KEPT_FILES;
        std::string secret;  // the REST key; hidden in every line
        std::function<std::chrono::system_clock::time_point()> clock = [] {
            return std::chrono::system_clock::now();
        };
        // Where a failure of the log itself is reported, once (standard error).
        core::DiagnosticSink* failures = nullptr;
    };

    // The folder is created by the writer when the first line comes.
    LogFile(platform::FileSystem& files, std::string folder, Options options);
    // Writes what is queued, then ends the writer thread (stop()).
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Stamps each line of the piece with the time now, hides the secret and
    // every address's query, and queues it; returns at once.
    void write(std::string_view text) override;
    // Waits until every line queued so far is in the file (or failed).
    void flush();
    // flush(), then ends the writer thread; later lines are dropped.
    // Idempotent; called from any thread but the writer's.
    void stop();

    const std::string& folder() const { return folder_; }

private:
    void run();
    void write_batch(const std::string& bytes);
    void open();
    void rotate();
    std::string path_of(int generation) const;
    void report(const std::exception& error);

    platform::FileSystem& files_;
    const std::string folder_;
    const Options options_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<std::string> queue_;
    std::uint64_t queued_ = 0;   // pieces queued, ever
    std::uint64_t done_ = 0;     // pieces written (or lost to a failure), ever
    bool stopping_ = false;
    bool stopped_ = false;

    // The writer thread's own.
    std::unique_ptr<platform::OutputFile> file_;
    std::uint64_t size_ = 0;
    bool reported_ = false;

    std::thread writer_;  // last: started once the rest is ready
};

}  // namespace velmora::launcher
