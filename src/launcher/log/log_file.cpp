/*
 * Callers' threads stamp and mask text and push it onto a queue; one writer thread takes
 * everything queued as a batch, appends it to the file and rotates when needed. The mutex guards
 * the queue, its two counters and the two stop flags, while the open file, its size and the
 * reported flag are used by the writer alone and need no lock. flush waits on the counters, and
 * stop lets the queue run empty before joining the thread.
 */
#include "launcher/log/log_file.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/address_query.hpp"
#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "core/time_text.hpp"

namespace velmora::launcher {

std::string log_file_name(int generation) {
    if (generation == 0) return LOG_FILE_NAME;
    return std::string(LOG_FILE_NAME) + "." + std::to_string(generation);
}

// The thread may enter run() before this constructor returns. That works because writer_ is
// declared last, so the mutex, conditions and queue it uses already exist.
LogFile::LogFile(platform::FileSystem& files, std::string folder, Options options)
    : files_(files), folder_(std::move(folder)), options_(std::move(options)), writer_([this] { run(); }) {}

LogFile::~LogFile() { stop(); }

void LogFile::write(std::string_view text) {
    if (text.empty()) return;
    const std::string stamp = core::iso8601_utc(options_.clock()) + " ";
    // Masked as a whole, before the text is cut into lines and before the lock is taken, so
    // neither the queue nor the file receives the unmasked text.
    const std::string masked = core::hide_secret(core::without_address_queries(text), options_.secret);
    std::string piece;
    piece.reserve(masked.size() + stamp.size() + 1);
    std::string_view rest = masked;
    while (!rest.empty()) {
        // "a\nb" becomes two stamped lines, the last one given its missing newline; "a\n" becomes
        // one, as nothing is left after the break. All lines of a piece share one stamp.
        const std::size_t end = rest.find('\n');
        piece += stamp;
        piece.append(rest.substr(0, end));
        piece += '\n';
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock as the push: once the writer has found the queue empty while
        // stopping, no piece can slip in behind it.
        if (stopping_) return;
        queue_.push_back(std::move(piece));
        ++queued_;
    }
    wake_.notify_one();
}

void LogFile::flush() {
    std::unique_lock lock(mutex_);
    // Fixes the goal at the time of the call, so other threads that keep writing cannot prolong
    // the wait.
    const std::uint64_t target = queued_;
    written_.wait(lock, [&] { return done_ >= target || stopped_; });
}

void LogFile::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            // Another caller is joining, or has joined.
        } else {
            stopping_ = true;
        }
    }
    wake_.notify_one();
    // The id test keeps the writer from joining itself, which could never finish.
    if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) writer_.join();
}

void LogFile::run() {
    for (;;) {
        std::string batch;
        std::uint64_t pieces = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
            // Looks at the queue, not at stopping_, so pieces queued before stop() are still
            // written before the loop ends.
            if (queue_.empty()) break;  // stopping, and all is written
            // Emptied in one go, so the lock is free during the slow file work and callers can go
            // on queueing.
            while (!queue_.empty()) {
                batch += queue_.front();
                queue_.pop_front();
                ++pieces;
            }
        }
        write_batch(batch);
        {
            std::lock_guard lock(mutex_);
            // Counted even when write_batch failed and the pieces were lost; otherwise flush()
            // would wait for them until the log is stopped.
            done_ += pieces;
        }
        written_.notify_all();
    }
    if (file_) {
        try {
            file_->close();
        } catch (const std::exception& error) {
            report(error);
        }
    }
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    written_.notify_all();
}

// Writes the batch line by line, rotating before a line that would take the
// file past the rotation size (a file never starts empty-handed: its first
// line goes in whatever its length). A failure loses this batch; the next
// one opens the file again.
void LogFile::write_batch(const std::string& bytes) {
    try {
        if (!file_) open();
        std::string_view rest = bytes;
        std::string run;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
            rest.remove_prefix(line.size());
            // With a limit of 100, 60 bytes in the file, 30 gathered in `run` and a line of 15,
            // the sum 105 is too much: the 30 go to the old file and the line starts the new one.
            // A sum of exactly 100 still fits.
            if (size_ + run.size() > 0 && size_ + run.size() + line.size() > options_.rotation_bytes) {
                if (!run.empty()) file_->write(run);
                size_ += run.size();
                run.clear();
                rotate();
            }
            run.append(line);
        }
        if (!run.empty()) file_->write(run);
        size_ += run.size();
    } catch (const std::exception& error) {
        report(error);
        // After a failed write size_ may no longer match the file. Dropping the file makes the
        // next batch call open(), which sets the size anew.
        file_.reset();
    }
}

std::string LogFile::path_of(int generation) const {
    return core::join_path(files_.path_style(), folder_, log_file_name(generation));
}

void LogFile::open() {
    files_.create_folders(folder_);
    const std::string path = path_of(0);
    if (files_.file_kind(path) == platform::FileKind::missing) {
        file_ = files_.create_new_file(path);
        size_ = 0;
        return;
    }
    // An existing log is continued; a link or a folder in its place is refused.
    platform::AppendedFile appended = files_.open_for_append_beneath(folder_, log_file_name(0));
    file_ = std::move(appended.file);
    // Bytes from earlier runs count towards rotation.
    size_ = appended.size;
}

void LogFile::rotate() {
    file_->close();
    file_.reset();
    // Zero or a negative number keeps no older file: the current one is simply removed.
    const int kept = std::max(options_.kept_files, 0);
    if (kept == 0) {
        (void)files_.remove_file_or_link(path_of(0));
    } else {
        (void)files_.remove_file_or_link(path_of(kept));
        // Goes from the oldest down so that each target is already free. With 3 kept, ".3" is
        // removed, then ".2" becomes ".3", ".1" becomes ".2" and the current log ".1". Missing
        // numbers are skipped.
        for (int generation = kept - 1; generation >= 0; --generation) {
            if (files_.file_kind(path_of(generation)) == platform::FileKind::file)
                files_.rename_replacing(path_of(generation), path_of(generation + 1));
        }
    }
    file_ = files_.create_new_file(path_of(0));
    size_ = 0;
}

void LogFile::report(const std::exception& error) {
    // The log cannot report its own failure in itself: the first one goes to
    // the failure sink (standard error), later ones would only repeat it.
    if (reported_ || !options_.failures) return;
    reported_ = true;
    core::write_diagnostic_line(*options_.failures, "Log write error: ", error.what(), options_.secret);
}

}  // namespace velmora::launcher
