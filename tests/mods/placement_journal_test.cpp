// The placement journal: its exact text, reading back only what the writer
// writes, and the journal built for an install, an update, a repair and a
// removal from the record and the disk.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "mods/install_rules.hpp"
#include "mods/placement_journal.hpp"

namespace velmora::testing {
namespace {

using mods::JournalEntry;
using mods::PlacementJournal;
using mods::RecordedMod;

// Lower case matters: the reader turns down the same kind of digest in capitals.
const std::string A(64, 'a');
const std::string B(64, 'b');

// Holds the three kinds of entry: a file replaced, one added and one taken away. The result's
// files are in byte order, 'A' before 'a', but the entries are not, so their order has to survive
// the round trip by itself.
PlacementJournal sample() {
    return {"kestrava",
            PlacementJournal::Direction::forward,
            RecordedMod{"kestrava", "v1.4.2", {{"K/Alt Klasör!/şehir.pak", 8154, A}, {"K/a.pak", 0, B}}},
            {{"K/a.pak", true, true}, {"K/Alt Klasör!/şehir.pak", false, true}, {"K/eski.pak", true, false}}};
}

// A '-' fills the place of a missing old or new file, so each place line has the same number of
// fields. The text is built from A and B, which must stay above it because globals in one file are
// initialized in order.
const std::string SAMPLE_TEXT =
    "velmora-placement-v1\n"
    "mod\tkestrava\n"
    "direction\tforward\n"
    "result\tinstalled\tv1.4.2\n"
    "file\t8154\t" + A + "\tK/Alt Klasör!/şehir.pak\n"
    "file\t0\t" + B + "\tK/a.pak\n"
    "place\told\tnew\tK/a.pak\n"
    "place\t-\tnew\tK/Alt Klasör!/şehir.pak\n"
    "place\told\t-\tK/eski.pak\n"
    "end\n";

TEST(PlacementJournal, IsWrittenAndReadBackExactly) {
    EXPECT_EQ(mods::format_placement_journal(sample()), SAMPLE_TEXT);
    EXPECT_EQ(mods::read_placement_journal(SAMPLE_TEXT), sample());

    // A removal has no result: the text says "removed" and lists no files, and its entries have an
    // old file and no new one.
    PlacementJournal removal{"kestrava", PlacementJournal::Direction::back, std::nullopt, {{"K/a.pak", true, false}}};
    const std::string removal_text =
        "velmora-placement-v1\nmod\tkestrava\ndirection\tback\nresult\tremoved\nplace\told\t-\tK/a.pak\nend\n";
    EXPECT_EQ(mods::format_placement_journal(removal), removal_text);
    EXPECT_EQ(mods::read_placement_journal(removal_text), removal);

    EXPECT_EQ(mods::journal_path("kestrava"), ".velmora/kestrava.journal");
    // The number is the entry's index in the journal. Staged and backed-up files are found by it
    // alone, so reordering the entries would tie them to the wrong paths.
    EXPECT_EQ(mods::staged_path("kestrava", 7), ".velmora/staging/kestrava/7");
    EXPECT_EQ(mods::backup_path("kestrava", 0), ".velmora/backup/kestrava/0");
}

TEST(PlacementJournal, AnythingButTheWritersFormIsNotRead) {
    // Changes the first match in the sample. The check reports a search text that is no longer
    // there; otherwise the case would read the untouched sample. It is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    const auto replaced = [](std::string from, std::string to) {
        std::string text = SAMPLE_TEXT;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // Most rows break one rule of the form. "end\n" has four characters, so cutting 4 removes the
    // whole line and cutting 1 just its line break. 18446744073709551616 is 2^64, one more than 64
    // bits hold. Paths that differ in letter case count as the same, so K/A.PAK collides with
    // K/a.pak, and ŞEHİR.pak with şehir.pak.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut before end", SAMPLE_TEXT.substr(0, SAMPLE_TEXT.size() - 4)},
        {"end without its line break", SAMPLE_TEXT.substr(0, SAMPLE_TEXT.size() - 1)},
        {"something after end", SAMPLE_TEXT + "x\n"},
        {"CR LF", replaced("mod\tkestrava\n", "mod\tkestrava\r\n")},
        {"another header", replaced("placement-v1", "placement-v2")},
        {"bad id", replaced("mod\tkestrava", "mod\tKestrava")},
        {"unknown direction", replaced("forward", "sideways")},
        {"a blank for a tab", replaced("place\told\tnew", "place old\tnew")},
        {"an extra field", replaced("place\t-\tnew\t", "place\t-\tnew\t\t")},
        {"a size with a leading zero", replaced("file\t0\t", "file\t00\t")},
        {"a size with a sign", replaced("file\t8154", "file\t+8154")},
        {"a size past 64 bits", replaced("file\t8154", "file\t18446744073709551616")},
        {"an upper-case digest", replaced("file\t0\t" + B, "file\t0\t" + std::string(64, 'B'))},
        {"files not sorted", replaced("K/Alt Klasör!/şehir.pak\nfile", "K/b.pak\nfile")},
        {"a file after the entries", replaced("end\n", "file\t1\t" + A + "\tK/z.pak\nend\n")},
        {"an entry with nothing to place", replaced("place\told\t-", "place\t-\t-")},
        {"a new file the result does not list", replaced("place\t-\tnew\tK/Alt", "place\t-\tnew\tK/Üst")},
        {"an old-only entry at a result path", replaced("K/eski.pak", "K/A.PAK")},
        {"an old-only entry at a result path in other letters", replaced("K/eski.pak", "K/Alt Klasör!/ŞEHİR.pak")},
        {"an entry twice", replaced("place\told\t-\tK/eski.pak", "place\t-\tnew\tK/a.pak")},
        {"a backslash", replaced("old\t-\tK/eski.pak", "old\t-\tK\\eski.pak")},
        {"a path leaving the folder", replaced("K/eski.pak", "../eski.pak")},
        {"a file where a folder goes", replaced("K/eski.pak", "K/a.pak/x")},
        {"a removal with files", replaced("result\tinstalled\tv1.4.2", "result\tremoved")},
        {"a version on a tab", replaced("v1.4.2", "v1\t4")},
        {"over the bound", SAMPLE_TEXT + std::string(mods::MAX_JOURNAL_BYTES, '\n')},
    };
    for (const auto& [what, text] : cases) EXPECT_EQ(mods::read_placement_journal(text), std::nullopt) << what;

    PlacementJournal invalid = sample();
    // Repeats the path of the first entry. The writer throws on it, so a journal that the reader
    // would turn down is not written.
    invalid.entries.push_back({"K/a.pak", true, false});
    EXPECT_THROW(mods::format_placement_journal(invalid), std::invalid_argument);
}

TEST(PlacementJournal, IsBuiltFromTheRecordTheResultAndTheDisk) {
    // The recorded set before the update. K/gone.pak is recorded but not in the disk set below,
    // and K/yeni.pak is the other way round.
    const RecordedMod previous{"kestrava", "v1", {{"K/a.pak", 1, A}, {"K/b.pak", 1, A}, {"K/c.pak", 1, A}, {"K/gone.pak", 1, A}}};
    const RecordedMod result{"kestrava", "v2", {{"K/yeni.pak", 2, B}, {"K/a.pak", 2, B}, {"K/B.PAK", 1, A}}};
    const std::set<std::string> disk = {"K/a.pak", "K/b.pak", "K/c.pak", "K/yeni.pak"};
    // Whether an entry has an old file comes from this check on the disk, not from the record
    // alone.
    const auto exists = [&](const std::string& path) { return disk.count(path) != 0; };

    // Update: a.pak changed, B.PAK is b.pak unchanged (kept), c.pak dropped,
    // gone.pak no longer on disk, yeni.pak new over a file of the user's.
    const PlacementJournal update =
        mods::build_placement_journal("kestrava", &previous, result, {"K/yeni.pak", "K/a.pak"}, exists);
    EXPECT_EQ(update.direction, PlacementJournal::Direction::forward);
    ASSERT_TRUE(update.result);
    EXPECT_EQ(update.result->files.front().path, "K/B.PAK");  // sorted by bytes
    // Entries with a new file come first, sorted by path, and the old-only ones follow. K/yeni.pak
    // has an old file although the record does not know it, so the user's file is backed up before
    // it is replaced.
    EXPECT_EQ(update.entries, (std::vector<JournalEntry>{
                                  {"K/a.pak", true, true}, {"K/yeni.pak", true, true}, {"K/c.pak", true, false}}));
    // Built again after the transfer, the entries keep their indices.
    EXPECT_EQ(mods::build_placement_journal("kestrava", &previous, result, {"K/a.pak", "K/yeni.pak"}, exists),
              update);

    // With no previous set and nothing on disk, each entry has a new file and no old one.
    const PlacementJournal install = mods::build_placement_journal(
        "kestrava", nullptr, result, {"K/B.PAK", "K/a.pak", "K/yeni.pak"}, [](const std::string&) { return false; });
    EXPECT_EQ(install.entries, (std::vector<JournalEntry>{
                                   {"K/B.PAK", false, true}, {"K/a.pak", false, true}, {"K/yeni.pak", false, true}}));

    const PlacementJournal removal = mods::build_placement_journal("kestrava", &previous, std::nullopt, {}, exists);
    EXPECT_FALSE(removal.result);
    // K/yeni.pak is on disk but not in the record, so the removal leaves it alone. K/gone.pak is
    // recorded but has nothing left to remove.
    EXPECT_EQ(removal.entries, (std::vector<JournalEntry>{
                                   {"K/a.pak", true, false}, {"K/b.pak", true, false}, {"K/c.pak", true, false}}));

    // K/c.pak is not in the v2 result, so it cannot be among the files to place.
    EXPECT_THROW(mods::build_placement_journal("kestrava", &previous, result, {"K/c.pak"}, exists),
                 std::invalid_argument);
    EXPECT_THROW(mods::build_placement_journal("Bad Id", nullptr, std::nullopt, {}, exists), std::invalid_argument);
}

}  // namespace
}  // namespace velmora::testing
