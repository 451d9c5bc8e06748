// What the Linux platform's files share: error texts in the form
// "[Errno N] message: 'path'", descriptors that close themselves, whole
// writes, the walk through real folders beneath a folder, the drive
// mapping's pieces, and the open file types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace velmora::platform::posix {

std::string errno_text(int error, std::string_view path);
// PlatformError with the reason that the error number stands for.
PlatformError errno_error(int error, std::string_view path);

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd);

private:
    int fd_;
};

void write_all(int fd, std::string_view bytes, std::string_view path);

// Opens the folder `base` (links followed) and then each of `components`
// as a real folder below it (a link there is refused, never followed),
// creating the missing ones when `create` is set. Returns the last folder.
Fd open_folders_beneath(const std::string& base, const std::vector<std::string>& components, std::string_view shown,
                        bool create);

// Drive mapping (posix_paths.cpp): whether a path starts with a drive
// designator, and the host folder that stands for drive `letter`.
bool is_drive_path(std::string_view path);
std::string drive_folder(char letter, std::string_view drive_root);

// Descriptors taken over by the open file types.
std::unique_ptr<InputFile> make_input_file(int fd, std::uint64_t size, std::string path);
std::unique_ptr<OutputFile> make_output_file(int fd, std::string path);

}  // namespace velmora::platform::posix
