// The pieces of the update download that other checks reuse: the streamed
// digest sink, the file digest, the verifier and the exclusive file names,
// on the in-memory platform.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "launcher/update/download_verifier.hpp"
#include "launcher/update/leftover_name.hpp"
#include "launcher/update/unique_file.hpp"
#include "platform/sha256.hpp"
#include "support/memory_platform.hpp"
#include "transfer/streamed_digest.hpp"

namespace velmora::testing {
namespace {

using transfer::StreamedDigestSink;
constexpr std::size_t MiB = 1048576;

// The generator is seeded with the size, so a given size yields the same bytes in each run and a
// failure can be repeated. Two calls with equal sizes also return equal data.
std::string random_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 random(static_cast<unsigned>(size));
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Hashes in a single update, as the reference the streamed digests are compared with.
std::string sha256_of(std::string_view data) {
    platform::Sha256 sha;
    sha.update(data);
    return sha.hex_digest();
}

// The data is twice what the sink's blocks hold together plus 777 bytes, so blocks must be reused
// and the last one is only partly filled.
TEST(StreamedDigestSink, WritesTheFileAndHashesEveryByteAcrossBlockBoundaries) {
    // More blocks than the sink holds, in pieces that straddle block ends.
    const std::string data = random_bytes(StreamedDigestSink::BLOCK_COUNT * StreamedDigestSink::BLOCK_SIZE * 2 + 777);
    // The piece sizes cover single bytes, a power of two, an odd size whose ends shift against the
    // block ends, and one piece of several MiB.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{65536}, std::size_t{1000003}, 3 * MiB}) {
        SCOPED_TRACE(piece);
        MemoryPlatform os;
        os.add_folder("C:\\t");
        StreamedDigestSink sink(os.create_new_file("C:\\t\\f.bin"));
        const std::size_t limit = piece == 1 ? 70000 : data.size();  // byte by byte: a short stretch
        for (std::size_t at = 0; at < limit; at += piece) sink.write(std::string_view(data).substr(at, std::min(piece, limit - at)));
        EXPECT_EQ(sink.size(), limit);
        // finish() comes before the look at the file: until then the last bytes may still wait in
        // the sink, as the slice test below shows.
        EXPECT_EQ(sink.finish(), sha256_of(std::string_view(data).substr(0, limit)));
        EXPECT_EQ(os.file("C:\\t\\f.bin"), data.substr(0, limit));
    }
    // A sink without a file still hashes. With nothing written, the result must be the well-known
    // SHA-256 of empty input.
    StreamedDigestSink empty;
    EXPECT_EQ(empty.finish(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Replaces the file with a log of write sizes, so the test sees how the sink cuts its output and
// not only what the output adds up to.
TEST(StreamedDigestSink, WritesTheFileInWholeSlicesWhateverThePieces) {
    // A download arrives in 16 KiB pieces; the file sees slices, then the rest.
    class SizeLog final : public platform::OutputFile {
    public:
        // The sink takes ownership of this object, so the sizes are kept in a vector outside it.
        // That vector must outlive the sink, and is declared before it for that reason.
        explicit SizeLog(std::vector<std::size_t>& sizes) : sizes_(sizes) {}
        void write(std::string_view bytes) override { sizes_.push_back(bytes.size()); }
        void flush_to_disk() override {}
        void lock_exclusively() override {}
        void close() override {}

    private:
        std::vector<std::size_t>& sizes_;
    };
    // The expectations below need a slice that divides 3 MiB evenly and is larger than the 5000
    // bytes left over.
    constexpr std::size_t slice = StreamedDigestSink::WRITE_SLICE;
    const std::string data = random_bytes(3 * MiB + 5000);
    std::vector<std::size_t> sizes;
    StreamedDigestSink sink(std::make_unique<SizeLog>(sizes));
    // This makes 192 full pieces, exactly 3 MiB, and a last one of 5000 bytes.
    for (std::size_t at = 0; at < data.size(); at += 16384) sink.write(std::string_view(data).substr(at, 16384));
    // Counted before finish(): whole slices go out while data arrives, and the 5000 bytes are
    // still held back.
    EXPECT_EQ(sizes.size(), 3 * MiB / slice);
    EXPECT_EQ(sink.finish(), sha256_of(data));
    std::vector<std::size_t> expected(3 * MiB / slice, slice);
    // finish() writes the remainder as one short write, after the whole slices.
    expected.push_back(5000);
    EXPECT_EQ(sizes, expected);
}

// Gives up with 6 MiB handed over and no finish(). Both abandon() and the destructor must return;
// a later write must throw instead of waiting for a block.
TEST(StreamedDigestSink, AbandonedMidStreamStopsWithoutHanging) {
    StreamedDigestSink sink;
    sink.write(random_bytes(6 * MiB));
    sink.abandon();
    EXPECT_THROW(sink.write("x"), platform::PlatformError);
}

// Puts one file of 3 MiB and 5 bytes into the mods folder. The constructor body can use path and
// data although they are declared further down, because members are initialised before the body
// runs.
class FileDigest : public ::testing::Test {
protected:
    FileDigest() { os.add_file(path, data); }
    // Opened as the mod-file check opens its files: beneath the mods folder.
    std::unique_ptr<platform::InputFile> open(const std::string& name) const {
        return os.open_file_beneath("C:\\Oyun\\~mods", name);
    }
    MemoryPlatform os;
    // The blank, the non-ASCII letter and the punctuation check that such a name survives the way
    // through the platform.
    const std::string path = "C:\\Oyun\\~mods\\Kestrava Şehir!.pak";
    const std::string data = random_bytes(3 * MiB + 5);
};

TEST_F(FileDigest, StreamsTheFileWithProgress) {
    std::vector<std::uint64_t> progress;
    // The opened file is a temporary that lives until the end of this statement, so it stays open
    // for the whole of the hashing.
    const auto digest = transfer::sha256_of_file(*open("Kestrava Şehir!.pak"), nullptr, [&](std::uint64_t n) { progress.push_back(n); });
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->sha256, sha256_of(data));
    EXPECT_EQ(digest->size, data.size());
    // Progress is the running total after each block of 1 MiB, not the size of the block. The
    // fourth call reports the 5 bytes left over: 3145728 + 5 = 3145733.
    EXPECT_EQ(progress, (std::vector<std::uint64_t>{MiB, 2 * MiB, 3 * MiB, 3 * MiB + 5}));
}

// The flag is raised inside the first progress call. The file has four blocks, so a count of one
// shows that the flag is looked at before the next block is reported, and a cancelled run yields
// no digest at all.
TEST_F(FileDigest, StopsWhenCancelled) {
    std::atomic<bool> cancel{false};
    int calls = 0;
    const auto digest = transfer::sha256_of_file(*open("Kestrava Şehir!.pak"), &cancel, [&](std::uint64_t) {
        ++calls;
        cancel = true;
    });
    EXPECT_FALSE(digest);
    EXPECT_EQ(calls, 1);
}

TEST_F(FileDigest, RefusesMissingFilesAndLinks) {
    EXPECT_THROW(transfer::sha256_of_file(*open("yok.pak")), platform::PlatformError);
    // The link points at a perfectly readable file inside the same folder, so the refusal can only
    // be due to its being a link.
    os.add_link("C:\\Oyun\\~mods\\link.pak", path);
    EXPECT_THROW(transfer::sha256_of_file(*open("link.pak")), platform::PlatformError);
}

// Each failing case breaks one rule, and the count of added checks shows that they run only once
// the size, signature and digest have passed.
TEST(DownloadVerifier, RunsSizeSignatureDigestThenAddedChecksInOrder) {
    MemoryPlatform os;
    // With the two signature bytes the file has 1048578 bytes, just above the 1 MiB lower limit.
    const std::string exe = "MZ" + random_bytes(MiB);
    const std::string digest = sha256_of(exe);
    os.add_file("C:\\t\\u.exe", exe);
    // Same length and a matching digest in its record, so only the first two bytes can make it
    // fail.
    os.add_file("C:\\t\\z.exe", "PK" + exe.substr(2));
    launcher::DownloadVerifier verifier(os, digest);
    int extra_runs = 0;
    // An added check returns nothing to accept the file, or the text of the failure, which the
    // verifier passes on unchanged.
    verifier.add_check([&](const launcher::DownloadedFile& file) -> std::optional<std::string> {
        ++extra_runs;
        if (file.path.find("imzasız") != std::string::npos) return std::string("imza yok");
        return std::nullopt;
    });
    struct Case {
        launcher::DownloadedFile file;
        std::optional<std::string> failure;
        int extra_runs;
    };
    // Size and digest are taken from the record passed in. The second case uses the intact file on
    // disk but states 1048575 bytes, and fails on size.
    const Case cases[] = {
        {{"C:\\t\\u.exe", exe.size(), digest}, std::nullopt, 1},
        {{"C:\\t\\u.exe", MiB - 1, digest}, "İndirilen dosya boyutu beklenenden küçük: 1048575 byte", 0},
        {{"C:\\t\\z.exe", exe.size(), digest}, "İndirilen dosya geçerli bir Windows .exe dosyası değil.", 0},
        {{"C:\\t\\u.exe", exe.size(), std::string(64, 'a')}, "Bütünlük doğrulama hatası! (SHA-256 Uyuşmazlığı)", 0},
        {{"C:\\t\\u.exe", exe.size(), digest}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        // Reset for each case, so the number compared belongs to one call of the verifier.
        extra_runs = 0;
        EXPECT_EQ(verifier.first_failure(c.file), c.failure) << c.file.path << " " << c.file.size;
        EXPECT_EQ(extra_runs, c.extra_runs);
    }
    // The same bytes, size and digest under another path: the built-in checks pass and the added
    // one decides.
    os.add_file("C:\\t\\imzasız.exe", exe);
    EXPECT_EQ(verifier.first_failure({"C:\\t\\imzasız.exe", exe.size(), digest}), "imza yok");
    // An empty expected digest matches nothing.
    EXPECT_TRUE(launcher::DownloadVerifier(os, "").first_failure({"C:\\t\\u.exe", exe.size(), ""}));
}

// Walks the counter past a file, a link and a folder, then uses up the remaining names.
TEST(UniqueFile, TakesTheNextFreeNameWhateverHoldsTheTakenOnes) {
    MemoryPlatform os;
    const std::string stem = "C:\\Temp\\Velmora_Launcher_update_1700000000";
    // Counter 0 gives the stem without a suffix; from 1 on the number follows an underscore.
    const auto update_name = [](int counter) {
        return launcher::leftover_name(launcher::LeftoverKind::update_download, "Velmora_Launcher", 1700000000,
                                       counter);
    };
    os.add_folder("C:\\Temp");
    auto first = launcher::create_unique_file(os, "C:\\Temp", update_name);
    EXPECT_EQ(first.path, stem + ".exe");
    // The link's target does not exist. The name must still count as taken, and creating through
    // the link would bring the target into being, which is checked below.
    os.add_link(stem + "_1.exe", "C:\\victim");
    os.add_folder(stem + "_2.exe");
    // The folder is given with a closing backslash this time, which must not end up doubled in the
    // path. The plain name, _1 and _2 are taken, so _3 is next.
    auto next = launcher::create_unique_file(os, "C:\\Temp\\", update_name);
    EXPECT_EQ(next.path, stem + "_3.exe");
    next.file->write("new");
    EXPECT_EQ(os.file(stem + "_3.exe"), "new");
    EXPECT_FALSE(os.exists("C:\\victim"));

    // With the plain name and _1 to _3 already taken, this fills the rest of the range. The search
    // must then end with an error and not run on.
    for (int n = 4; n <= launcher::MAX_NAME_COUNTER; ++n) os.add_file(stem + "_" + std::to_string(n) + ".exe", "");
    EXPECT_THROW(launcher::create_unique_file(os, "C:\\Temp", update_name), platform::PlatformError);
    // In a folder that does not exist a higher counter cannot help, and the maker here returns the
    // same name each time; the call must still end in an error.
    EXPECT_THROW(launcher::create_unique_file(os, "C:\\Yok", [](int) { return std::string("x.bat"); }),
                 platform::PlatformError);
}

}  // namespace
}  // namespace velmora::testing
