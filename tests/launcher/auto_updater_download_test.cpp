// The update download against the demo backend on loopback, into the
// in-memory platform's temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "demo_server.hpp"
#include "support/demo_fixture.hpp"
#include "launcher/update/auto_updater.hpp"
#include "launcher/update/temp_cleanup.hpp"
#include "platform/sha256.hpp"
#include "support/memory_platform.hpp"

namespace velmora::testing {
namespace {

using launcher::AutoUpdater;
using launcher::UpdateError;
using namespace std::chrono_literals;

constexpr std::size_t MiB = 1048576;
constexpr const char* EXE_ROUTE = "/Velmora_Launcher.exe";
const std::string CANCELLED = "İndirme kullanıcı tarafından iptal edildi.";
const std::string NOT_EXE = "İndirilen dosya geçerli bir Windows .exe dosyası değil.";
const std::string MISMATCH = "Bütünlük doğrulama hatası! (SHA-256 Uyuşmazlığı)";

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The in-memory platform, plus a record of the files created, an optional
// pause for every 16 KiB written (to spread a loopback transfer over time,
// however the writes are sliced) and a hook run when the download's own
// file (the partial one the body goes to) is closed.
class ObservedPlatform final : public MemoryPlatform {
public:
    std::vector<std::string> created;
    std::chrono::milliseconds write_pause{0};
    std::function<void()> on_close;

    std::unique_ptr<platform::OutputFile> create_new_file(std::string_view path) override {
        auto file = MemoryPlatform::create_new_file(path);
        created.emplace_back(path);
        return std::make_unique<File>(*this, std::move(file), ends_with(path, ".part"));
    }

private:
    class File final : public platform::OutputFile {
    public:
        File(ObservedPlatform& owner, std::unique_ptr<platform::OutputFile> inner, bool body)
            : owner_(owner), inner_(std::move(inner)), body_(body) {}
        void write(std::string_view bytes) override {
            const auto pieces = static_cast<long>((bytes.size() + 16383) / 16384);
            if (owner_.write_pause.count() > 0) std::this_thread::sleep_for(owner_.write_pause * pieces);
            inner_->write(bytes);
        }
        void flush_to_disk() override { inner_->flush_to_disk(); }
        void lock_exclusively() override { inner_->lock_exclusively(); }
        void close() override {
            inner_->close();
            if (body_ && owner_.on_close) owner_.on_close();
        }

    private:
        ObservedPlatform& owner_;
        std::unique_ptr<platform::OutputFile> inner_;
        bool body_;
    };
};

// An executable-looking body: the signature, then pseudo-random bytes.
std::shared_ptr<const std::string> make_body(std::size_t size, std::string_view head = "MZ") {
    std::string body(size, '\0');
    std::mt19937_64 random(size);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) body[i + b] = static_cast<char>(word >> (8 * b));
    }
    body.replace(0, std::min(head.size(), size), head.substr(0, size));
    return std::make_shared<const std::string>(std::move(body));
}

std::string sha256_of(const std::string& data) {
    platform::Sha256 sha;
    sha.update(data);
    return sha.hex_digest();
}

struct Report {
    std::uint64_t downloaded;
    std::uint64_t total;
    double speed;
    std::int64_t eta_sec;
};

class UpdateDownload : public ::testing::Test {
protected:
    UpdateDownload()
        : server(demo::DemoOptions{VELMORA_DEMO_DATA_DIR, "key", ""}),
          updater(platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", false) {
        platform.add_folder(platform.temp);
        server.start();
        url = server.base_url() + EXE_ROUTE;
    }

    void serve(std::shared_ptr<const std::string> body) {
        served = body;
        server.set_executable_body(std::move(body));
    }
    void fault(demo::Fault::Kind fault_kind, std::size_t cut_after = 0) {
        demo::Fault f;
        f.kind = fault_kind;
        f.cut_after = cut_after;
        server.set_fault(EXE_ROUTE, f);
    }
    launcher::ProgressCallback recorder() {
        return [this](std::uint64_t downloaded, std::uint64_t total, double speed, std::int64_t eta) {
            reports.push_back({downloaded, total, speed, eta});
        };
    }
    // Runs the download; returns the error's message, or "" on success.
    std::string run(const std::string& expected_sha256, const std::atomic<bool>* cancel = nullptr,
                    std::chrono::milliseconds timeout = 2s) {
        try {
            result = updater.download_update(url, expected_sha256, recorder(), cancel, timeout);
            return "";
        } catch (const UpdateError& e) {
            kind = e.kind();
            return e.what();
        }
    }
    // The files the download left in the temporary folder: those it created
    // that are still there, and the origin file beside a partial one (it is
    // written beside it and renamed in).
    std::set<std::string> left_behind() const {
        std::set<std::string> left;
        for (const std::string& path : platform.created) {
            if (platform.file(path)) left.insert(path);
            if (ends_with(path, ".part") && platform.file(path + ".validator")) left.insert(path + ".validator");
        }
        return left;
    }
    bool temp_file_exists() const { return !left_behind().empty(); }
    // A transport failure keeps the partial file and its origin for the
    // next call, and nothing under an update name.
    void expect_partial_kept() const {
        const std::string partial = platform.temp + "\\Velmora_Launcher_update_" + sha256_of(*served) + ".part";
        EXPECT_EQ(left_behind(), (std::set<std::string>{partial, partial + ".validator"}));
    }

    demo::DemoServer server;
    ObservedPlatform platform;
    launcher::BackendConfig config;
    AutoUpdater updater;
    std::string url;
    std::shared_ptr<const std::string> served;
    std::vector<Report> reports;
    std::string result;
    UpdateError::Kind kind{};
};

TEST_F(UpdateDownload, StreamsVerifiesAndReturnsTheTemporaryFile) {
    serve(make_body(3 * MiB + 12345));
    const auto before = std::chrono::system_clock::now();
    ASSERT_EQ(run(sha256_of(*served)), "");
    const auto after = std::chrono::system_clock::now();

    EXPECT_EQ(left_behind(), std::set<std::string>{result});  // the partial file took the update name
    // ... and only once whole: the update name is created last.
    ASSERT_FALSE(platform.created.empty());
    EXPECT_EQ(platform.created.back(), result);
    EXPECT_EQ(std::count_if(platform.created.begin(), platform.created.end(),
                            [](const std::string& path) { return ends_with(path, ".exe"); }),
              1);
    EXPECT_EQ(platform.file(result), *served);
    // <temp>\Velmora_Launcher_update_<seconds>.exe
    const std::string prefix = platform.temp + "\\Velmora_Launcher_update_";
    ASSERT_EQ(result.rfind(prefix, 0), 0u) << result;
    ASSERT_EQ(result.substr(result.size() - 4), ".exe");
    const auto seconds = std::stoll(result.substr(prefix.size(), result.size() - 4 - prefix.size()));
    auto unix_seconds = [](auto t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    EXPECT_GE(seconds, unix_seconds(before));
    EXPECT_LE(seconds, unix_seconds(after));

    ASSERT_FALSE(reports.empty());
    EXPECT_LE(reports.front().downloaded, 65536u);  // the first chunk reports
    for (const auto& r : reports) {
        EXPECT_EQ(r.total, served->size());
        EXPECT_GT(r.speed, 0.0);
        EXPECT_EQ(r.eta_sec,
                  static_cast<std::int64_t>((static_cast<double>(r.total) - static_cast<double>(r.downloaded)) /
                                            std::max(1.0, r.speed)));
    }
}

TEST_F(UpdateDownload, ReportsAtMostOncePer80Milliseconds) {
    // A slow line: 32 KiB every 8 ms, so the body takes about 250 ms.
    serve(make_body(MiB));
    demo::Fault slow;
    slow.kind = demo::Fault::Kind::trickle;
    slow.cut_after = 32768;
    slow.interval = 8ms;
    server.set_fault(EXE_ROUTE, slow);
    ASSERT_EQ(run(sha256_of(*served)), "");
    ASSERT_GE(reports.size(), 2u);
    EXPECT_LE(reports.front().downloaded, 65536u);
    // The gap is judged on the meter's own clock: the seconds since the start
    // at which it reported are downloaded / speed. (A clock read here, after
    // the call reaches the observer, can see a shorter gap.) Only the first
    // report can come within a millisecond, where the speed assumes one.
    // The end of the body is reported whatever the gap: the last report is
    // the whole body.
    auto meter_seconds = [](const Report& r) { return static_cast<double>(r.downloaded) / r.speed; };
    for (std::size_t i = 1; i < reports.size(); ++i) {
        const double previous = meter_seconds(reports[i - 1]);
        const double since = i == 1 && previous <= 0.001 + 1e-12 ? 0.0 : previous;
        if (i + 1 < reports.size()) {
            EXPECT_GT(meter_seconds(reports[i]) - since, 0.080) << "report " << i;
        }
        EXPECT_GT(reports[i].downloaded, reports[i - 1].downloaded);
    }
    EXPECT_EQ(reports.back().downloaded, MiB);
    EXPECT_EQ(reports.back().total, MiB);
}

TEST_F(UpdateDownload, AcceptsExactlyOneMebibyteAndAnUpperCaseDigest) {
    serve(make_body(MiB));
    std::string upper = sha256_of(*served);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(run(upper), "");
    EXPECT_EQ(platform.file(result), *served);
}

TEST_F(UpdateDownload, RefusesABodyOneByteShortOfOneMebibyte) {
    serve(make_body(MiB - 1));
    EXPECT_EQ(run(sha256_of(*served)), "İndirilen dosya boyutu beklenenden küçük: 1048575 byte");
    EXPECT_EQ(kind, UpdateError::Kind::verification);
    EXPECT_FALSE(temp_file_exists());
}

TEST_F(UpdateDownload, RefusesAZipArchive) {
    serve(make_body(3 * MiB, "PK\x03\x04"));
    EXPECT_EQ(run(sha256_of(*served)), NOT_EXE);
    EXPECT_FALSE(temp_file_exists());
}

TEST_F(UpdateDownload, ChecksSizeBeforeSignatureBeforeDigest) {
    serve(make_body(1000, "PK"));
    EXPECT_EQ(run(""), "İndirilen dosya boyutu beklenenden küçük: 1000 byte");
    demo::Fault empty;
    empty.kind = demo::Fault::Kind::status;
    empty.content_type = "application/octet-stream";
    server.set_fault(EXE_ROUTE, empty);
    platform.created.clear();
    EXPECT_EQ(run(""), "İndirilen dosya boyutu beklenenden küçük: 0 byte");
    server.clear_faults();
    serve(make_body(2 * MiB, "ZM"));
    platform.created.clear();
    EXPECT_EQ(run(""), NOT_EXE);
}

TEST_F(UpdateDownload, NeverAcceptsAFileUnverified) {
    serve(make_body(2 * MiB));
    const std::string digest = sha256_of(*served);
    for (const std::string& expected : {std::string(), std::string(64, '0'), " " + digest, digest + "\n",
                                        digest.substr(0, 63)}) {
        platform.created.clear();
        reports.clear();
        EXPECT_EQ(run(expected), MISMATCH) << '"' << expected << '"';
        EXPECT_EQ(kind, UpdateError::Kind::verification);
        EXPECT_FALSE(temp_file_exists());
        // The update name was never taken, not even for a moment.
        for (const std::string& path : platform.created) EXPECT_FALSE(ends_with(path, ".exe")) << path;
    }
}

TEST_F(UpdateDownload, CompletesWithoutContentLength) {
    serve(make_body(MiB + 1));
    fault(demo::Fault::Kind::no_content_length);
    platform.write_pause = 2ms;
    ASSERT_EQ(run(sha256_of(*served)), "");
    ASSERT_FALSE(reports.empty());
    for (const auto& r : reports) {
        EXPECT_EQ(r.total, 0u);
        EXPECT_EQ(r.eta_sec, 0);
    }
}

TEST_F(UpdateDownload, LetsADecodedBodyOutgrowItsAnnouncedLength) {
    // A compressible executable sent gzip-encoded: content-length counts the
    // compressed bytes, the chunks are the decoded ones.
    auto body = std::make_shared<std::string>(4 * MiB, 'A');
    (*body)[0] = 'M';
    (*body)[1] = 'Z';
    serve(body);
    fault(demo::Fault::Kind::gzip_encoded);
    platform.write_pause = 1ms;
    ASSERT_EQ(run(sha256_of(*served)), "");
    EXPECT_EQ(platform.file(result), *served);
    ASSERT_FALSE(reports.empty());
    const Report& last = reports.back();
    EXPECT_LT(last.total, MiB);
    EXPECT_GT(last.downloaded, last.total);
    EXPECT_EQ(last.eta_sec,
              static_cast<std::int64_t>((static_cast<double>(last.total) - static_cast<double>(last.downloaded)) /
                                        std::max(1.0, last.speed)));
    // Negative, truncated toward zero (a fraction of a second left over gives 0, not -1).
    EXPECT_LE(last.eta_sec, 0);
}

TEST_F(UpdateDownload, StopsAtTheAnnouncedLength) {
    // A server sending more than it announced: only the announced bytes count.
    serve(make_body(3 * MiB));
    fault(demo::Fault::Kind::longer_than_announced, 2 * MiB);
    const std::string announced = sha256_of(served->substr(0, 2 * MiB));
    const std::string message = run(announced);
    if (message.empty()) {
        EXPECT_EQ(platform.file(result), served->substr(0, 2 * MiB));
    } else {
        EXPECT_EQ(kind, UpdateError::Kind::transport) << message;  // a client may call the excess an error
    }
    for (const auto& r : reports) EXPECT_LE(r.downloaded, 2 * MiB);
}

TEST_F(UpdateDownload, CancelsDuringTheTransferAndDeletesTheFile) {
    serve(make_body(4 * MiB));
    std::atomic<bool> cancel{false};
    std::uint64_t written_when_cancelled = 0;
    platform.write_pause = 1ms;
    const std::string digest = sha256_of(*served);
    std::string message;
    try {
        updater.download_update(
            url, digest,
            [&](std::uint64_t downloaded, std::uint64_t, double, std::int64_t) {
                // Set from another thread, as the dialog does; the next chunk sees it.
                std::thread([&] { cancel = true; }).join();
                written_when_cancelled = downloaded;
            },
            &cancel, 2s);
    } catch (const UpdateError& e) {
        message = e.what();
        kind = e.kind();
    }
    EXPECT_EQ(message, CANCELLED);
    EXPECT_EQ(kind, UpdateError::Kind::cancelled);
    EXPECT_LT(written_when_cancelled, served->size());
    EXPECT_FALSE(temp_file_exists());
}

// The dialog's cancel while no data comes (a server gone silent in the
// body): the transfer itself ends at once, with the cancellation text, and
// the partial file is gone.
TEST_F(UpdateDownload, ACancelEndsATransferThatWaitsForData) {
    serve(make_body(3 * MiB));
    fault(demo::Fault::Kind::stall_mid_body, 300000);
    std::atomic<bool> cancel{false};
    std::chrono::steady_clock::time_point raised;
    std::thread dialog([&] {
        std::this_thread::sleep_for(400ms);
        raised = std::chrono::steady_clock::now();
        cancel = true;
    });
    const std::string message = run(sha256_of(*served), &cancel, 30s);
    const auto ended = std::chrono::steady_clock::now();
    dialog.join();
    const double latency = std::chrono::duration<double>(ended - raised).count();
    std::printf("[ figures  ] cancel ended the waiting download after %.1f ms\n", latency * 1000);
    EXPECT_EQ(message, CANCELLED);
    EXPECT_EQ(kind, UpdateError::Kind::cancelled);
    EXPECT_LT(latency, 1.0);
    EXPECT_FALSE(temp_file_exists());
}

// A server that drips never meets the read time-out; the speed floor ends
// the download with a reason the dialog shows after "Hata: ". What came is
// kept for the next try.
TEST_F(UpdateDownload, EndsADrippingDownloadWithATurkishReasonAndKeepsWhatCame) {
    serve(make_body(2 * MiB));
    demo::Fault drip;
    drip.kind = demo::Fault::Kind::trickle;
    drip.cut_after = 1;
    drip.interval = 100ms;
    server.set_fault(EXE_ROUTE, drip);
    updater.set_download_speed_floor(1000, 1s);
    const auto start = std::chrono::steady_clock::now();
    const std::string message = run(sha256_of(*served), nullptr, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(message, "Bağlantı çok yavaş; indirme durduruldu.");
    EXPECT_EQ(kind, UpdateError::Kind::transport);
    expect_partial_kept();
}

TEST_F(UpdateDownload, TheCleanUpLeavesTheFileAloneWhileItIsWritten) {
    serve(make_body(3 * MiB));
    platform.write_pause = 1ms;
    std::optional<launcher::CleanupResult> during;
    result = updater.download_update(
        url, sha256_of(*served),
        [&](std::uint64_t, std::uint64_t, double, std::int64_t) {
            // "Önbelleği Temizle" pressed while the body streams in.
            if (!during) during = launcher::clean_temporary_files(platform);
        },
        nullptr, 2s);
    ASSERT_TRUE(during);
    EXPECT_EQ(during->removed, 0u);
    EXPECT_EQ(during->refused, 0u);
    EXPECT_EQ(platform.file(result), *served);
    // Written and closed, it is an ordinary leftover.
    EXPECT_FALSE(platform.is_locked(result));
    EXPECT_EQ(launcher::clean_temporary_files(platform).removed, 1u);
}

TEST_F(UpdateDownload, IgnoresACancelAfterTheLastChunk) {
    serve(make_body(2 * MiB));
    std::atomic<bool> cancel{false};
    platform.on_close = [&] { cancel = true; };  // the body has ended
    ASSERT_EQ(run(sha256_of(*served), &cancel), "");
    EXPECT_TRUE(cancel);
    EXPECT_EQ(platform.file(result), *served);
}

TEST_F(UpdateDownload, KeepsThePartialFileWhenTheBodyStalls) {
    serve(make_body(3 * MiB));
    fault(demo::Fault::Kind::stall_mid_body, 300000);
    const auto start = std::chrono::steady_clock::now();
    const std::string message = run(sha256_of(*served), nullptr, 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(kind, UpdateError::Kind::transport) << message;
    expect_partial_kept();
}

// A lost connection ends the download with the client's text; the next
// download of the same file (this launcher's retry, or a launcher started
// later) asks only for the rest and still verifies the whole.
TEST_F(UpdateDownload, ReportsALostConnectionWithTheClientsTextAndGoesOnFromThereNextTime) {
    serve(make_body(3 * MiB));
    fault(demo::Fault::Kind::close_mid_body, 100000);
    const std::string message = run(sha256_of(*served));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(kind, UpdateError::Kind::transport) << message;
    expect_partial_kept();

    const std::uint64_t sent_before_the_cut = server.bytes_sent();
    EXPECT_FALSE(platform.file(platform.temp + "\\Velmora_Launcher_update_" + sha256_of(*served) + ".exe"));

    server.clear_faults();
    server.clear_requests();
    reports.clear();
    AutoUpdater later(platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", false);
    result = later.download_update(url, sha256_of(*served), recorder(), nullptr, 2s);
    EXPECT_EQ(platform.file(result), *served);
    EXPECT_EQ(left_behind(), std::set<std::string>{result});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    bool ranged = false;
    for (const auto& [name, value] : requests[0].headers)
        ranged = ranged || (name == "Range" && value == "bytes=100000-");
    EXPECT_TRUE(ranged);
    ASSERT_FALSE(reports.empty());
    EXPECT_GE(reports.front().downloaded, 100000u);  // the held bytes count as done
    EXPECT_EQ(reports.front().total, served->size());
    // Both attempts together carried the file about once (headers aside).
    EXPECT_GE(sent_before_the_cut, 100000u);
    EXPECT_LE(server.bytes_sent(), served->size() + served->size() / 10);
}

TEST_F(UpdateDownload, StopsABodyWithoutLengthAtTheLimitAndRemovesItsFile) {
    // An endless body, scaled down: the limit is 2 MiB here, 512 MiB in use.
    EXPECT_EQ(updater.max_unannounced_download(), 512u * MiB);
    updater.set_max_unannounced_download(2 * MiB);
    serve(make_body(8 * MiB));
    fault(demo::Fault::Kind::no_content_length);
    const std::string message = run(sha256_of(*served));
    EXPECT_EQ(kind, UpdateError::Kind::transport);
    EXPECT_NE(message.find("Response body larger than 2097152 bytes"), std::string::npos) << message;
    EXPECT_FALSE(temp_file_exists());
    for (const auto& r : reports) EXPECT_LE(r.downloaded, 2 * MiB);

    // A body of exactly the limit is whole.
    serve(make_body(2 * MiB));
    platform.created.clear();
    EXPECT_EQ(run(sha256_of(*served)), "");
}

TEST_F(UpdateDownload, NeverWritesThroughALinkPlantedAtItsName) {
    // Links at the names of the next few seconds, and a file at each first
    // counter name: the download takes the second counter name.
    const std::string victim = "C:\\Users\\Oyuncu\\Documents\\kayıt.txt";
    platform.add_file(victim, "değerli");
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string stem = platform.temp + "\\Velmora_Launcher_update_";
    for (auto s = now; s < now + 5; ++s) {
        platform.add_link(stem + std::to_string(s) + ".exe", victim);
        platform.add_file(stem + std::to_string(s) + "_1.exe", "başkasının");
    }
    serve(make_body(2 * MiB));
    ASSERT_EQ(run(sha256_of(*served)), "");
    EXPECT_EQ(result.substr(result.size() - 6), "_2.exe") << result;
    EXPECT_EQ(platform.file(result), *served);
    EXPECT_EQ(platform.file(victim), "değerli");
    for (auto s = now; s < now + 5; ++s) {
        EXPECT_TRUE(platform.has_link(stem + std::to_string(s) + ".exe"));
        EXPECT_EQ(platform.file(stem + std::to_string(s) + "_1.exe"), "başkasının");
    }

    // A failed check removes its own file only, never the link.
    platform.created.clear();
    EXPECT_EQ(run(std::string(64, '0')), MISMATCH);
    EXPECT_FALSE(temp_file_exists());
    EXPECT_EQ(platform.file(victim), "değerli");
    EXPECT_TRUE(platform.has_link(stem + std::to_string(now + 4) + ".exe"));
}

TEST_F(UpdateDownload, CreatesNoFileForAnErrorStatusOrNoServer) {
    demo::Fault f;
    f.kind = demo::Fault::Kind::status;
    f.status = 404;
    f.body = "<html>Bulunamadı</html>";
    f.content_type = "text/html";
    server.set_fault(EXE_ROUTE, f);
    std::string message = run("ab");
    EXPECT_EQ(kind, UpdateError::Kind::transport);
    EXPECT_NE(message.find("404"), std::string::npos) << message;
    EXPECT_TRUE(platform.created.empty());

    const LoopbackPort refused(LoopbackPort::Mode::refuse);
    url = refused.url() + EXE_ROUTE;
    message = run("ab");
    EXPECT_EQ(kind, UpdateError::Kind::transport);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(platform.created.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(UpdateDownload, ReportsALocalWriteFailureAndRemovesTheFile) {
    // Mid-stream, and in the last write (a body smaller than one slice is
    // written only when it ends).
    for (const std::size_t size : {2 * MiB, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        platform.created.clear();
        serve(make_body(size));
        platform.fail_writes(true);
        EXPECT_EQ(run(sha256_of(*served)), "[Errno 28] No space left on device");
        EXPECT_EQ(kind, UpdateError::Kind::file);
        EXPECT_FALSE(temp_file_exists());
    }
}

}  // namespace
}  // namespace velmora::testing
