// The launcher's own files in the temporary folder on a Linux desktop, where
// paths are the host's: the clear-cache action finds and removes its
// leftovers there (a backslash would make another name of them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/update/temp_cleanup.hpp"
#include "platform/posix/posix_platform.hpp"
#include "support/scoped_env.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

TEST(HostPathsTest, TheClearCacheActionRemovesLeftoversFromTheHostsTemporaryFolder) {
    std::string pattern = (fs::temp_directory_path() / "velmora-tmp-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path temp = pattern;
    std::ofstream(temp / "Velmora_Launcher_update_1700000000.exe") << "MZ";
    std::ofstream(temp / "Velmora_Launcher_updater_1700000000.bat") << "@echo off";
    std::ofstream(temp / "someone-elses.txt") << "kalır";
    ScopedEnv env;
    env.set("TMPDIR", temp.string());

    platform::PosixPlatform os = platform::PosixPlatform::with_host_paths();
    const launcher::CleanupResult result = launcher::clean_temporary_files(os);
    EXPECT_EQ(result.removed, 2u);
    EXPECT_EQ(result.refused, 0u);
    EXPECT_FALSE(fs::exists(temp / "Velmora_Launcher_update_1700000000.exe"));
    EXPECT_TRUE(fs::exists(temp / "someone-elses.txt"));
    fs::remove_all(temp);
}

}  // namespace
}  // namespace velmora::testing
