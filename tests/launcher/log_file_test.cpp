// The launcher's log: rotation by size with three older files kept, the
// lines of a session with their time stamps, written by the log's own
// thread, and never the REST key or an address's query. Each test runs on
// the in-memory platform and on the real file system of the host (Linux,
// or Windows under Wine).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/path_style.hpp"
#include "launcher/log/log_file.hpp"
#include "platform/platform.hpp"
#include "support/memory_platform.hpp"
#include "support/platform_temp_folder.hpp"
#include "support/text_sink.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// 2026-12-17T07:31:05.123Z
const std::chrono::system_clock::time_point FIXED_TIME =
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 7h + 31min + 5s + 123ms;
constexpr std::string_view STAMP = "2026-12-17T07:31:05.123Z ";
constexpr const char* REST_KEY = "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2lnbmF0dXJlLWRlbW8";

enum class Host { memory, native };

class LogFileTest : public ::testing::TestWithParam<Host> {
protected:
    void SetUp() override {
        if (GetParam() == Host::memory) {
            memory_ = std::make_unique<MemoryPlatform>();
            os_ = memory_.get();
            memory_->add_folder("C:\\Users\\Oyuncu\\AppData\\Roaming");
            folder_ = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\logs";
        } else {
            native_ = platform::make_native_platform();
            os_ = native_.get();
            temp_.emplace(*os_);
            folder_ = *temp_ / "Günlük Klasörü!";
        }
    }

    launcher::LogFile::Options options(std::uint64_t rotation_bytes = launcher::LOG_ROTATION_BYTES) {
        launcher::LogFile::Options o;
        o.rotation_bytes = rotation_bytes;
        o.secret = REST_KEY;
        o.clock = [] { return FIXED_TIME; };
        o.failures = &failures_;
        return o;
    }
    std::string path(int generation) const {
        return core::join_path(os_->path_style(), folder_, launcher::log_file_name(generation));
    }
    std::optional<std::string> read(int generation) const {
        if (os_->file_kind(path(generation)) != platform::FileKind::file) return std::nullopt;
        return os_->read_file(path(generation), 8u << 20);
    }

    std::unique_ptr<MemoryPlatform> memory_;
    std::unique_ptr<platform::Platform> native_;
    platform::Platform* os_ = nullptr;
    std::optional<PlatformTempFolder> temp_;
    std::string folder_;
    TextSink failures_;
};

// A line of exactly 50 bytes in the file: the stamp, "line-NN-", padding.
std::string numbered(int n) {
    std::string body = "line-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "-";
    body.resize(50 - STAMP.size() - 1, 'x');
    return body + "\n";
}

// The numbers of the lines a file holds, in order.
std::vector<int> line_numbers(const std::string& text) {
    std::vector<int> numbers;
    for (std::size_t at = text.find("line-"); at != std::string::npos; at = text.find("line-", at + 1))
        numbers.push_back(std::stoi(text.substr(at + 5, 2)));
    return numbers;
}

TEST_P(LogFileTest, RotatesAtTheSizeKeepingThreeOlderFiles) {
    // Files of at most 100 bytes: two 50-byte lines fill one.
    const struct {
        const char* name;
        std::string existing;  // the log on disk before the session
        int lines;
        std::vector<std::vector<int>> files;  // velmora.log, .1, .2, .3: their lines
    } cases[] = {
        {"one line", "", 1, {{1}}},
        {"exactly the size: no rotation", "", 2, {{1, 2}}},
        {"one byte over: the full file becomes .1", "", 3, {{3}, {1, 2}}},
        {"every older file used", "", 7, {{7}, {5, 6}, {3, 4}, {1, 2}}},
        {"the oldest beyond three goes", "", 11, {{11}, {9, 10}, {7, 8}, {5, 6}}},
        {"an existing log is continued", "2026-12-16T10:00:00.000Z eski satır\n", 1,
         {{1}}},
        {"an existing log near the size is rotated first", std::string(90, 'e') + "\n", 1, {{1}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int generation = 0; generation <= 4; ++generation) (void)os_->remove_file_or_link(path(generation));
        if (!c.existing.empty()) {
            os_->create_folders(folder_);
            os_->create_new_file(path(0))->write(c.existing);
        }
        {
            launcher::LogFile log(*os_, folder_, options(100));
            for (int n = 1; n <= c.lines; ++n) log.write(numbered(n));
        }  // the writer finishes its queue and ends
        for (std::size_t generation = 0; generation < 5; ++generation) {
            SCOPED_TRACE("generation " + std::to_string(generation));
            const std::optional<std::string> text = read(static_cast<int>(generation));
            if (generation >= c.files.size()) {
                EXPECT_FALSE(text.has_value());
                continue;
            }
            ASSERT_TRUE(text.has_value()) << failures_.str();
            EXPECT_EQ(line_numbers(*text), c.files[generation]);
            if (generation == 0 && !c.existing.empty() && c.files.size() == 1) {
                EXPECT_EQ(text->substr(0, c.existing.size()), c.existing);
            }
            if (generation == 1 && c.files[1].empty()) {
                EXPECT_EQ(*text, c.existing);
            }
            EXPECT_LE(text->size(), 100u);
        }
    }
    EXPECT_EQ(failures_.str(), "");
}

TEST_P(LogFileTest, ALineLongerThanTheSizeStandsAloneInItsFile) {
    {
        launcher::LogFile log(*os_, folder_, options(100));
        log.write(std::string(300, 'u') + "\n");
        log.write(numbered(2));
    }
    ASSERT_TRUE(read(1) && read(0)) << failures_.str();
    EXPECT_EQ(read(1)->size(), STAMP.size() + 301);
    EXPECT_EQ(line_numbers(*read(0)), (std::vector<int>{2}));
}

TEST_P(LogFileTest, HoldsTheSessionsLinesStampedAndNeverTheKeyOrAQuery) {
    const std::string lines[] = {
        "Store fetch error: 401 Client Error: Unauthorized for url: "
        "http://127.0.0.1:8765/rest/v1/mod_packages?select=*&is_active=eq.true&order=display_order.asc\n",
        std::string("Library fetch error: key ") + REST_KEY + " refused\n",
        "Mod install error: kestrava-zenta: https://cdn.example.test/m/a.pak?token=s3cr3t-t0ken#frag failed.\n",
        "Background error: boom\n    while executing\n\"kaldır [exec rm -rf ~]\"\n",
        "Config save error: [Errno 13] Permission denied: 'C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\ş.json'\n",
    };
    {
        launcher::LogFile log(*os_, folder_, options());
        // From several threads at once, as the views' workers write.
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&] {
                for (int round = 0; round < 50; ++round)
                    for (const std::string& line : lines) log.write(line);
            });
        for (auto& w : writers) w.join();
        log.flush();
        ASSERT_TRUE(read(0)) << failures_.str();
        const std::string text = *read(0);
        EXPECT_EQ(text.find(REST_KEY), std::string::npos);
        EXPECT_EQ(text.find('?'), std::string::npos);
        EXPECT_EQ(text.find("s3cr3t-t0ken"), std::string::npos);
        EXPECT_EQ(text.find("select=*"), std::string::npos);
        // Every line whole, each with its stamp.
        std::size_t count = 0;
        for (std::size_t at = 0; at < text.size(); ++count) {
            const std::size_t end = text.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(text.substr(at, STAMP.size()), STAMP) << text.substr(at, end - at);
            at = end + 1;
        }
        EXPECT_EQ(count, 4u * 50u * 7u);  // the trace is three lines
        EXPECT_NE(text.find(std::string(STAMP) + "Store fetch error: 401 Client Error: Unauthorized for url: "
                                                 "http://127.0.0.1:8765/rest/v1/mod_packages\n"),
                  std::string::npos);
        EXPECT_NE(text.find("key [hidden] refused"), std::string::npos);
        EXPECT_NE(text.find("https://cdn.example.test/m/a.pak failed."), std::string::npos);
        EXPECT_NE(text.find(std::string(STAMP) + "\"kaldır [exec rm -rf ~]\"\n"), std::string::npos);
        EXPECT_NE(text.find("Velmora\\ş.json'"), std::string::npos);
    }
    EXPECT_EQ(failures_.str(), "");
}

TEST_P(LogFileTest, LinesAfterStopAreDroppedAndStopWaitsForTheQueue) {
    launcher::LogFile log(*os_, folder_, options());
    for (int n = 1; n <= 40; ++n) log.write(numbered(n));
    log.stop();
    log.write(numbered(41));
    log.flush();  // returns at once once stopped
    ASSERT_TRUE(read(0)) << failures_.str();
    EXPECT_EQ(line_numbers(*read(0)).size(), 40u);
}

// A link in the log's place (made in the in-memory tree) is never written
// through; the failure is told once, on the failure sink.
TEST(LogFileLinkTest, ALinkInTheLogsPlaceIsNotFollowedAndTheFailureIsToldOnce) {
    MemoryPlatform os;
    const std::string folder = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\logs";
    os.add_folder(folder);
    os.add_file("C:\\Users\\Oyuncu\\Belgeler\\önemli.txt", "kişisel");
    os.add_link(folder + "\\velmora.log", "C:\\Users\\Oyuncu\\Belgeler\\önemli.txt");
    TextSink failures;
    {
        launcher::LogFile::Options options;
        options.failures = &failures;
        launcher::LogFile log(os, folder, options);
        log.write("Store fetch error: bir\n");
        log.flush();
        log.write("Store fetch error: iki\n");
    }
    EXPECT_EQ(os.file("C:\\Users\\Oyuncu\\Belgeler\\önemli.txt"), "kişisel");
    EXPECT_EQ(failures.str().rfind("Log write error: ", 0), 0u) << failures.str();
    EXPECT_EQ(failures.str().find('\n'), failures.str().size() - 1) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Hosts, LogFileTest, ::testing::Values(Host::memory, Host::native),
                         [](const ::testing::TestParamInfo<Host>& host) { return host.param == Host::memory ? "Memory" : "Native"; });

}  // namespace
}  // namespace velmora::testing
