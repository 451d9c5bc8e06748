// A zip archive made in memory with libzip: entries are added by name and
// bytes, compressed with deflate, and the archive's bytes come out whole, to
// be written through the platform's file system.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velmora::support {

class ZipArchive {
public:
    ZipArchive();  // throws std::runtime_error when libzip cannot start one
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Adds a file entry ("/" between folders, UTF-8). The bytes are copied.
    void add(const std::string& name, std::string_view bytes);
    // The archive's bytes; the archive takes no more entries afterwards.
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velmora::support
