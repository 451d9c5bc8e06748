// The support report as a player's zip tool sees it: Debian's `unzip -l`
// lists every part, and `unzip -p` reads each back (the real file system).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/posix/posix_platform.hpp"
#include "report_fixture.hpp"
#include "support/platform_temp_folder.hpp"

namespace velmora::testing {
namespace {

// A command's standard output; the paths in it are quoted by the caller.
std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string quoted(const std::string& path) {
    std::string q = "'";
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST(UnzipListing, ListsAndReadsEveryPartOfTheReport) {
    if (output_of("command -v unzip").empty()) GTEST_SKIP() << "no unzip";
    platform::PosixPlatform os = platform::PosixPlatform::with_host_paths();
    PlatformTempFolder temp(os);
    const support::ReportRequest request = lay_out_player(os, temp.path(), 1000);
    const std::optional<std::string> path = support::write_support_report(os, request);
    ASSERT_TRUE(path);

    const std::string listing = output_of("unzip -l " + quoted(*path));
    for (const char* part : {"log/velmora.log", "log/velmora.log.1", "ayarlar/launcher_config.json",
                             "ayarlar/installed_mods.json", "mods-envanteri.tsv", "sistem.txt", "istek-hatalari.txt"})
        EXPECT_NE(listing.find(part), std::string::npos) << part << "\n" << listing;
    EXPECT_NE(listing.find("7 files"), std::string::npos) << listing;

    const std::string all = output_of("unzip -p " + quoted(*path));
    EXPECT_EQ(all.find(REPORT_KEY), std::string::npos);
    EXPECT_EQ(all.find("token="), std::string::npos);
    EXPECT_EQ(all.find(SECRET_CONTENT), std::string::npos);
    EXPECT_NE(all.find("Steam derlemesi: 15834211"), std::string::npos);
    const std::string inventory = output_of("unzip -p " + quoted(*path) + " mods-envanteri.tsv");
    EXPECT_EQ(std::count(inventory.begin(), inventory.end(), '\n'), 1001);
}

}  // namespace
}  // namespace velmora::testing
