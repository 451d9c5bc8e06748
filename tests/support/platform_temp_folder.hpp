// A fresh folder in the platform's temporary folder for one test, made and
// removed through the platform itself, so the same test runs on the host's
// file system on Linux and on the real Windows platform under Wine. Its
// name carries a space, a Turkish letter and "!", as players' paths do.
#pragma once

#include <atomic>
#include <string>

#include "core/path_style.hpp"
#include "platform/platform.hpp"

namespace velmora::testing {

class PlatformTempFolder {
public:
    explicit PlatformTempFolder(platform::Platform& os) : os_(os) {
        static std::atomic<int> counter{0};
        path_ = core::join_path(os.path_style(), os.temp_folder(),
                                "velmora test ş! " + std::to_string(os.process_id()) + "-" +
                                    std::to_string(counter.fetch_add(1)));
        remove_tree(path_);
        os.create_folders(path_);
    }
    ~PlatformTempFolder() { remove_tree(path_); }
    PlatformTempFolder(const PlatformTempFolder&) = delete;
    PlatformTempFolder& operator=(const PlatformTempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return core::join_path(os_.path_style(), path_, name); }

private:
    void remove_tree(const std::string& folder) {
        try {
            for (const platform::FolderEntry& entry : os_.list_folder(folder)) {
                const std::string child = core::join_path(os_.path_style(), folder, entry.name);
                if (entry.kind == platform::FileKind::folder)
                    remove_tree(child);
                else
                    (void)os_.remove_file_or_link(child);
            }
            (void)os_.remove_empty_folder(folder);
        } catch (const std::exception&) {
            // Not there (the first call), or already gone: nothing to remove.
        }
    }

    platform::Platform& os_;
    std::string path_;
};

}  // namespace velmora::testing
