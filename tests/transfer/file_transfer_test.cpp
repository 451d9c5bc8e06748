// The transfer engine against the demo backend on loopback: resumed after a
// cut connection and after a killed process with no byte fetched twice,
// started again from zero whenever the answer cannot continue the partial
// file, and what each failure leaves behind. Large files go to a real
// folder under the system's temporary folder (a name with blanks, Turkish
// letters and "!"), removed afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "demo_server.hpp"
#include "platform/posix/posix_platform.hpp"
#include "platform/sha256.hpp"
#include "support/child_process.hpp"
#include "support/memory_platform.hpp"
#include "transfer/file_transfer.hpp"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using transfer::TransferError;
using Kind = transfer::TransferError::Kind;

constexpr std::uint64_t MiB = 1048576;
constexpr const char* ROUTE = "/dosyalar/Kestrava_Harita_P.pak";
// The tests also look for a companion file under this name plus ".validator", which records what
// the partial bytes came from.
constexpr const char* PARTIAL = "Kestrava_Harita_P.pak.part";

// Pseudo-random bytes: one random mebibyte, repeated with every repetition
// stamped with its number and the seed, so that no two mebibytes of a body
// (nor of two bodies) are alike and a byte put at the wrong offset shows.
std::shared_ptr<const std::string> random_body(std::size_t size, std::uint64_t seed) {
    // The generator is seeded, so the same size and seed give the same body on each run, and a
    // failure can be repeated.
    std::string block(MiB, '\0');
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < MiB; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(block.data() + i, &word, 8);
    }
    std::string body(size, '\0');
    for (std::size_t at = 0, n = 0; at < size; at += MiB, ++n) {
        // The last piece may be short: a body of MiB / 2 bytes is a single piece of 524288.
        const std::size_t length = std::min<std::size_t>(MiB, size - at);
        std::memcpy(body.data() + at, block.data(), length);
        // The 16 bytes go over the start of each mebibyte. A 3 MiB body with seed 7 carries {0,
        // 7}, {1, 7} and {2, 7}; the min below keeps the stamp inside a tail shorter than 16
        // bytes.
        const std::uint64_t stamp[2] = {n, seed};
        std::memcpy(body.data() + at, stamp, std::min(length, sizeof stamp));
    }
    // Shared and constant, so the fixture and the server can hold the same bytes without copying
    // up to 200 MiB.
    return std::make_shared<const std::string>(std::move(body));
}

std::string sha256_of(std::string_view data) {
    platform::Sha256 sha;
    sha.update(data);
    return sha.hex_digest();
}

// Header names compare without regard to case, as HTTP requires. The first match is returned, and
// a missing header looks the same as an empty one.
std::string header(const demo::RecordedRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers)
        if (key.size() == name.size() && strncasecmp(key.c_str(), name.data(), name.size()) == 0) return value;
    return {};
}

// Gives each test a fresh folder, a platform rooted in it and a running demo server. The usual
// path is serve(), perhaps cut_after(), then run(job()), with result and the disk examined
// afterwards. The folder has two names: the transfer is given the Windows path in folder, while
// the tests look at the same place through host_folder().
class FileTransfer : public ::testing::Test {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-transfer-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in the string itself, so root can be taken
        // from pattern only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(host_folder());
        os = std::make_unique<platform::PosixPlatform>(root.string());
        server.start();
    }
    void TearDown() override {
        server.stop();
        fs::remove_all(root);
    }

    fs::path host_folder() const { return root / "C" / "İndirme Klasörü!"; }
    fs::path host_partial() const { return host_folder() / PARTIAL; }
    // A missing file counts as 0 bytes rather than throwing, so a loop may ask before the download
    // has created it.
    std::uint64_t partial_size() const {
        std::error_code error;
        const auto size = fs::file_size(host_partial(), error);
        return error ? 0 : size;
    }

    // Publishes a body and remembers it with its digest as what a finished download must equal.
    // The member is set before body is moved into the server, as the pointer is empty after that.
    void serve(std::shared_ptr<const std::string> body, demo::FileOptions options = {}) {
        served = body;
        served_sha256 = sha256_of(*body);
        server.set_file(ROUTE, std::move(body), std::move(options));
    }
    // The tests lift the fault with clear_faults() before the attempt that is meant to succeed.
    void cut_after(std::size_t bytes, demo::Fault::Kind kind = demo::Fault::Kind::close_mid_body) {
        demo::Fault fault;
        fault.kind = kind;
        fault.cut_after = bytes;
        server.set_fault(ROUTE, fault);
    }
    // Takes size and digest from the body last served, so serve() must come first: served is null
    // until then. Tests alter the returned copy to set up their special cases.
    transfer::FileTransfer job(const std::string& query = "") const {
        transfer::FileTransfer t;
        t.url = server.base_url() + ROUTE + query;
        t.folder = folder;
        t.partial_name = PARTIAL;
        t.final_name = "Kestrava_Harita_P.pak";
        t.expected_size = served->size();
        t.expected_sha256 = served_sha256;
        t.read_timeout = 5s;
        return t;
    }
    // Runs the transfer; the error when it fails.
    std::optional<TransferError> run(const transfer::FileTransfer& t, platform::Platform* on = nullptr) {
        try {
            // result is assigned only on success; after a failure it still holds the previous
            // transfer's figures. Exceptions other than TransferError pass through and fail the
            // test.
            result = transfer::fetch_file(on != nullptr ? *on : *os, t);
            return std::nullopt;
        } catch (const TransferError& e) {
            return e;
        }
    }
    std::string final_contents() const {
        const fs::path path = host_folder() / "Kestrava_Harita_P.pak";
        std::error_code error;
        std::string bytes(fs::file_size(path, error), '\0');
        std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return error ? std::string() : bytes;
    }

    fs::path root;
    const std::string folder = "C:\\İndirme Klasörü!";
    std::unique_ptr<platform::PosixPlatform> os;
    demo::DemoServer server{demo::DemoOptions{}};
    std::shared_ptr<const std::string> served;
    std::string served_sha256;
    transfer::TransferResult result;
};

TEST_F(FileTransfer, ResumesA200MiBFileCutAtHalfWithoutFetchingTwice) {
    serve(random_body(200 * MiB, 1));
    cut_after(100 * MiB);
    const auto cut = run(job());
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->kind(), Kind::transport) << cut->what();
    EXPECT_TRUE(cut->partial_kept());
    const std::uint64_t held = partial_size();
    // Bytes still in flight or in memory at the cut may be missing from the file, so a range is
    // accepted, but it cannot hold more than the server sent.
    EXPECT_GT(held, 90 * MiB);
    EXPECT_LE(held, 100 * MiB);
    // The engine's own count of what can be resumed must agree with the size on disk.
    EXPECT_EQ(transfer::partial_bytes(*os, folder, PARTIAL), held);
    EXPECT_FALSE(fs::exists(host_folder() / "Kestrava_Harita_P.pak"));  // never under its name unverified

    server.clear_faults();
    // Forgets the first attempt's request, so the count of one below speaks for the resumed
    // transfer alone.
    server.clear_requests();
    ASSERT_FALSE(run(job()));
    EXPECT_EQ(result.resumed_from, held);
    // Held and received bytes must add up to the file: with 99 MiB held, 101 MiB are to come. One
    // byte fetched twice would break the sum.
    EXPECT_EQ(result.bytes_received, served->size() - held);
    EXPECT_EQ(result.sha256, served_sha256);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print both 200 MiB strings on a
    // mismatch.
    EXPECT_TRUE(final_contents() == *served);
    EXPECT_FALSE(fs::exists(host_partial()));
    EXPECT_FALSE(fs::exists(host_folder() / (std::string(PARTIAL) + ".validator")));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Holding bytes 0 to held - 1, the client asks from offset held with no end: 100 held bytes
    // give "bytes=100-".
    EXPECT_EQ(header(requests[0], "Range"), "bytes=" + std::to_string(held) + "-");
    EXPECT_EQ(header(requests[0], "If-Range").front(), '"');  // the ETag
    const double wire = static_cast<double>(server.bytes_sent()) / static_cast<double>(served->size());
    std::printf("[ figures  ] cut at half: %.3f times the file on the wire\n", wire);
    EXPECT_LE(wire, 1.1);
}

// Uses a separate process because SIGKILL gives it no chance to flush, clean up or release
// anything. The stall keeps its connection open, so at the kill it is still in the middle of the
// transfer. The test's own process then resumes from what is left on disk.
TEST_F(FileTransfer, ResumesA200MiBFileAfterItsProcessWasKilledAtHalf) {
    serve(random_body(200 * MiB, 2));
    cut_after(100 * MiB, demo::Fault::Kind::stall_mid_body);  // the child waits at half
    // The same job supplies the child's arguments and the later resume, so both ask for the same
    // address, size and digest.
    const transfer::FileTransfer t = job();
    {
        ChildProcess child(VELMORA_TRANSFER_CHILD,
                           {root.string(), folder, PARTIAL, t.url, std::to_string(*t.expected_size), t.expected_sha256},
                           {});
        // Until the child has written what it got (slices of 256 KiB stay
        // in memory until the next one fills) and holds still.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // The wait ends when two readings 100 ms apart are equal and at least 99 MiB: 98, 99.75,
        // 99.75 stops at the third. Equality alone would also accept a pause early in the
        // download.
        std::uint64_t last = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            const std::uint64_t now = partial_size();
            if (now >= 99 * MiB && now == last) break;
            last = now;
        }
        // The loop also ends at its deadline, so the size is tested again before the kill; a child
        // that never got this far fails here.
        ASSERT_GE(partial_size(), 99 * MiB);
        EXPECT_TRUE(os->is_locked(folder + "\\" + PARTIAL));  // the writer holds the lock
        ::kill(child.pid(), SIGKILL);
        // A negative value is the signal that ended the child, which tells the kill from an exit
        // of its own.
        EXPECT_EQ(child.wait(10s), -SIGKILL);
    }
    // The lock must vanish with its owner, or the resume below would find the partial file busy.
    EXPECT_FALSE(os->is_locked(folder + "\\" + PARTIAL));
    // Read after the child is dead, when it can no longer write.
    const std::uint64_t held = partial_size();

    server.clear_faults();
    ASSERT_FALSE(run(t));
    EXPECT_EQ(result.resumed_from, held);
    EXPECT_EQ(result.sha256, served_sha256);
    EXPECT_TRUE(final_contents() == *served);
    // A restart from zero would send about 100 + 200 MiB, or 1.5 times the file. The limit of 1.1
    // leaves 20 MiB for headers and for bytes that were sent but never reached the disk.
    const double wire = static_cast<double>(server.bytes_sent()) / static_cast<double>(served->size());
    std::printf("[ figures  ] killed at half: %.3f times the file on the wire\n", wire);
    EXPECT_LE(wire, 1.1);
}

// Answers that cannot continue the partial file: each gives a transfer
// from zero that still verifies, and no byte of the first file stays.
TEST_F(FileTransfer, StartsFromZeroWhenTheAnswerCannotContinueThePartialFile) {
    struct Case {
        const char* name;
        std::function<void(FileTransfer&)> change;  // after the cut, before the next attempt
        // Tells whether change replaces the content; where it does not, the size is left out of
        // the second job.
        bool new_body;
    };
    const Case cases[] = {
        {"the server ignores ranges (200)",
         [](FileTransfer& f) {
             demo::FileOptions options;
             options.ranges = false;
             f.server.set_file_options(ROUTE, options);
         },
         false},
        {"the ETag changed (200 through If-Range)", [](FileTransfer& f) { f.serve(random_body(3 * MiB, 4)); }, true},
        {"the same ETag for another size (a 206 that does not fit)",
         [](FileTransfer& f) {
             // If-Range still matches the unchanged ETag, so the server continues the range, but
             // the total is now 4 MiB while the held bytes belong to a file of 3 MiB.
             demo::FileOptions same;
             same.etag = "\"kestrava\"";
             f.serve(random_body(4 * MiB, 5), same);
         },
         true},
        {"the file shrank under the held bytes (416)",
         [](FileTransfer& f) {
             // Half a mebibyte is less than the bytes held, so the requested range starts beyond
             // the end of the new file.
             demo::FileOptions same;
             same.etag = "\"kestrava\"";
             f.serve(random_body(MiB / 2, 6), same);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demo::FileOptions first;
        first.etag = "\"kestrava\"";
        // Each case begins again from the same 3 MiB body. The finished file of the case before
        // stays in the folder, so the later cases also show that an existing file is replaced.
        serve(random_body(3 * MiB, 3), first);
        cut_after(2 * MiB);
        const auto cut = run(job());
        ASSERT_TRUE(cut && cut->partial_kept());
        const std::uint64_t held = partial_size();
        // More than 1 MiB must be held, or the shrunken file of the last case would not be smaller
        // than the partial one.
        ASSERT_GT(held, MiB);
        server.clear_faults();
        // Runs before job(), which copies the size and digest of whatever is being served by then.
        c.change(*this);
        // The list names the new file; the update download names no size.
        transfer::FileTransfer again = job();
        if (!c.new_body) again.expected_size.reset();
        ASSERT_FALSE(run(again));
        // Zero shows that the held bytes were dropped and not counted as resumed.
        EXPECT_EQ(result.resumed_from, 0u);
        EXPECT_TRUE(final_contents() == *served);
        EXPECT_EQ(result.sha256, served_sha256);
    }
}

TEST_F(FileTransfer, ChecksTheHeldBytesAndFetchesAgainWhenTheyWereDamaged) {
    serve(random_body(3 * MiB, 7));
    cut_after(2 * MiB);
    ASSERT_TRUE(run(job()));
    {
        // Opening for both reading and writing keeps the content. Overwriting one byte leaves the
        // size as it was, so the length cannot reveal the damage and the digest has to.
        std::fstream file(host_partial(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1000);
        file.put('\x5a');  // a sector gone bad while the launcher was closed
    }
    server.clear_faults();
    // A single call must succeed: the engine finds the mismatch and fetches the file again by
    // itself, and resumed_from describes that second fetch.
    ASSERT_FALSE(run(job()));
    EXPECT_TRUE(final_contents() == *served);
    EXPECT_EQ(result.resumed_from, 0u);
}

TEST_F(FileTransfer, ReportsTheWholeSizeAndTheHeldBytesWhenResuming) {
    serve(random_body(3 * MiB, 8));
    cut_after(MiB);
    ASSERT_TRUE(run(job()));
    server.clear_faults();
    const std::uint64_t held = partial_size();
    std::uint64_t total = 0, have = 0, last = 0;
    bool monotonic = true;
    transfer::TransferObserver observer;
    observer.on_start = [&](std::uint64_t t, std::uint64_t h) { total = t, have = h; };
    observer.on_progress = [&](std::uint64_t done) {
        // Strictly greater, so a repeated value fails too, as does a first report of 0 because
        // last starts there.
        monotonic = monotonic && done > last;
        last = done;
    };
    // Called directly because run() takes no observer; a TransferError thrown here fails the test.
    result = transfer::fetch_file(*os, job(), observer);
    EXPECT_EQ(total, served->size());
    EXPECT_GT(held, 0u);
    EXPECT_EQ(have, held);
    EXPECT_EQ(result.resumed_from, held);
    EXPECT_TRUE(monotonic);
    // Progress counts the held bytes as well: the last report equals the whole file, not just the
    // part fetched now.
    EXPECT_EQ(last, served->size());
}

// What each failure leaves: a cut keeps the bytes, a cancel keeps them only
// when asked to, everything else removes them; nothing is ever under the
// final name.
TEST_F(FileTransfer, KeepsOrRemovesThePartialFileAsTheFailureSays) {
    serve(random_body(3 * MiB, 9));
    std::atomic<bool> cancel{false};
    struct Case {
        const char* name;
        std::function<transfer::FileTransfer(FileTransfer&)> set_up;
        Kind kind;
        bool kept;
    };
    const Case cases[] = {
        {"cancel, kept for the next press",
         [&](FileTransfer& f) {
             f.cut_after(MiB, demo::Fault::Kind::stall_mid_body);
             // The server stops sending after 1 MiB and the flag goes up at 300 ms, far below the
             // 5 s read time-out, so the transfer ends by the cancel and not by the time-out.
             std::thread([&] {
                 std::this_thread::sleep_for(300ms);
                 cancel = true;
             }).detach();
             auto t = f.job();
             t.cancel = &cancel;
             t.keep_partial_on_cancel = true;
             return t;
         },
         Kind::cancelled, true},
        {"cancel, removed",
         [&](FileTransfer& f) {
             f.cut_after(MiB, demo::Fault::Kind::stall_mid_body);
             std::thread([&] {
                 std::this_thread::sleep_for(300ms);
                 cancel = true;
             }).detach();
             // keep_partial_on_cancel stays at its default here; that is the one difference from
             // the case above.
             auto t = f.job();
             t.cancel = &cancel;
             return t;
         },
         Kind::cancelled, false},
        {"another digest",
         [](FileTransfer& f) {
             auto t = f.job();
             // Has the 64 characters of a SHA-256 in hex, so it is well formed and merely differs.
             // The mismatch can show only after the last byte has arrived.
             t.expected_sha256 = std::string(64, 'a');
             return t;
         },
         Kind::failed_check, false},
        {"a larger file than listed",
         [](FileTransfer& f) {
             // One byte fewer than is served: 3145727 expected against 3145728.
             auto t = f.job();
             *t.expected_size -= 1;
             return t;
         },
         Kind::failed_check, false},
        {"a file without a validator, cut",
         [](FileTransfer& f) {
             // If-Range needs a strong ETag or a date. With a weak tag and no date a later attempt
             // could not prove that the file is still the same, so the bytes go although a cut
             // normally keeps them.
             demo::FileOptions none;
             none.etag = "W/\"weak\"";
             none.last_modified = "";
             f.server.set_file_options(ROUTE, none);
             f.cut_after(MiB);
             return f.job();
         },
         Kind::transport, false},
        {"a time-out in the body",
         [](FileTransfer& f) {
             // The same stall as in the cancel cases, but no flag is set and the shorter time-out
             // runs out, which counts as a transport failure and keeps the bytes.
             f.cut_after(MiB, demo::Fault::Kind::stall_mid_body);
             auto t = f.job();
             t.read_timeout = 300ms;
             return t;
         },
         Kind::transport, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cancel cases leave the flag true, and the next one would otherwise stop before it
        // began.
        cancel = false;
        // Publishes the same body again with default options, which undoes the validator settings
        // that one of the cases makes.
        serve(served);
        const auto error = run(c.set_up(*this));
        server.clear_faults();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        // What the error claims must agree with the disk, and the validator file must stay or go
        // together with the partial file.
        EXPECT_EQ(error->partial_kept(), c.kept);
        EXPECT_EQ(fs::exists(host_partial()), c.kept);
        EXPECT_EQ(fs::exists(host_folder() / (std::string(PARTIAL) + ".validator")), c.kept);
        EXPECT_FALSE(fs::exists(host_folder() / "Kestrava_Harita_P.pak"));
        // Clears what a case kept, so the next one starts without held bytes; removing a file that
        // is not there is no error.
        fs::remove(host_partial());
        fs::remove(host_folder() / (std::string(PARTIAL) + ".validator"));
    }
}

TEST_F(FileTransfer, KeepsASignedAddressOutOfEveryTextAndSendsNoCredential) {
    serve(random_body(MiB, 10));
    const std::string query = "?X-Amz-Signature=GIZLI-IMZA&X-Amz-Expires=300";
    // Two failures are provoked, a cut in the body and then a refusal by status, since each may
    // word its message differently.
    cut_after(1000);
    auto error = run(job(query));
    ASSERT_TRUE(error);
    // Searches for a fragment of the signature, so a shortened address in the message is caught as
    // well.
    EXPECT_EQ(std::string(error->what()).find("GIZLI"), std::string::npos) << error->what();
    server.clear_faults();
    demo::Fault refused;
    refused.kind = demo::Fault::Kind::status;
    refused.status = 403;
    server.set_fault(ROUTE, refused);
    error = run(job(query));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 403);
    EXPECT_EQ(std::string(error->what()).find("GIZLI"), std::string::npos) << error->what();

    for (const auto& request : server.requests()) {
        // The recorded query has no leading question mark, so substr(1) drops it before comparing.
        EXPECT_EQ(request.query, query.substr(1));  // the address itself goes as given
        for (const char* name : {"apikey", "Authorization", "Cookie"}) EXPECT_EQ(header(request, name), "") << name;
        // A compressed answer would make byte offsets and lengths refer to something other than
        // the file itself.
        EXPECT_EQ(header(request, "Accept-Encoding"), "identity");
    }
}

// Runs on the in-memory platform, where a lock held by another process can be switched on and off.
// While it is on, the transfer must fail as busy, leave the bytes alone and send no request.
TEST_F(FileTransfer, LeavesAPartialFileAnotherProcessWritesAlone) {
    serve(random_body(MiB, 11));
    MemoryPlatform memory;
    memory.add_folder(folder);
    const std::string partial = folder + "\\" + PARTIAL;
    memory.add_file(partial, "başka bir başlatıcının baytları");
    // The recorded size is that of the served body, 1048576, but the validator "x" is not the
    // server's, so these bytes cannot be continued.
    memory.add_file(partial + ".validator", "velmora-partial-v1\n\"x\"\n1048576\n");
    memory.set_locked_elsewhere(partial, true);
    const auto error = run(job(), &memory);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::busy);
    EXPECT_EQ(memory.file(partial), "başka bir başlatıcının baytları");
    EXPECT_TRUE(server.requests().empty());

    memory.set_locked_elsewhere(partial, false);
    ASSERT_FALSE(run(job(), &memory));  // its origin does not fit: from zero
    EXPECT_EQ(memory.file(folder + "\\Kestrava_Harita_P.pak"), *served);
    // The old partial file must be gone once the finished one stands under its final name.
    EXPECT_FALSE(memory.file(partial));
}

}  // namespace
}  // namespace velmora::testing
