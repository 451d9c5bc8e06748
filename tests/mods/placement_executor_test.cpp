// The placement executor on the in-memory platform: a file in use is tried
// again and then given up with the previous set whole, a link where a
// folder should be is never followed, and the next start finishes or
// undoes a journal it finds.
#include <gtest/gtest.h>

#include <string>

#include "mods/placement_executor.hpp"
#include "support/memory_platform.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using mods::PlacementJournal;
using mods::PlacementResult;
using Outcome = mods::PlacementResult::Outcome;

const std::string MODS = "D:\\The Bus\\TheBus\\Content\\Paks\\~mods";
const std::string RECORD = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\installed_mods.json";
const std::string A(64, 'a'), B(64, 'b'), C(64, 'c');

class Executor : public ::testing::Test {
protected:
    Executor() {
        os.add_folder(MODS);
        os.add_folder("C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora");
        // v1 installed: two files; v2 changes one and adds one.
        os.add_file(at("Kestrava/a.pak"), "eski a");
        os.add_file(at("Kestrava/b.pak"), "eski b");
        os.add_file(at("Benim/kendi.pak"), "kullanıcının");
        previous = {"kestrava", "v1", {{"Kestrava/a.pak", 6, A}, {"Kestrava/b.pak", 6, B}}};
        mods::InstallRecord record;
        record.put(previous);
        os.add_file(RECORD, mods::format_install_record(record));
        result = {"kestrava", "v2", {{"Kestrava/a.pak", 6, C}, {"Kestrava/b.pak", 6, B}, {"Kestrava/c.pak", 5, A}}};
    }
    std::string at(const std::string& path) const {
        std::string p = path;
        for (char& ch : p)
            if (ch == '/') ch = '\\';
        return MODS + "\\" + p;
    }
    // The update's journal with its new files staged.
    PlacementJournal staged_update(mods::PlacementExecutor& executor) {
        const PlacementJournal journal = mods::build_placement_journal("kestrava", &previous, result,
                                                                       {"Kestrava/a.pak", "Kestrava/c.pak"},
                                                                       [&](const std::string& p) {
                                                                           return executor.exists(p);
                                                                       });
        for (std::size_t i = 0; i < journal.entries.size(); ++i)
            if (journal.entries[i].has_new)
                os.add_file(at(mods::staged_path("kestrava", i)), "yeni " + journal.entries[i].path);
        return journal;
    }
    void expect_previous_set() const {
        EXPECT_EQ(os.file(at("Kestrava/a.pak")), "eski a");
        EXPECT_EQ(os.file(at("Kestrava/b.pak")), "eski b");
        EXPECT_FALSE(os.file(at("Kestrava/c.pak")));
        EXPECT_EQ(os.file(at("Benim/kendi.pak")), "kullanıcının");
        EXPECT_EQ(mods::read_install_record(*os.file(RECORD)).find("kestrava")->version, "v1");
        EXPECT_FALSE(os.file(at(mods::journal_path("kestrava"))));
    }

    MemoryPlatform os;
    mods::RecordedMod previous, result;
};

TEST_F(Executor, PlacesTheNewSetAndRecordsIt) {
    mods::PlacementExecutor executor(os, {MODS, RECORD});
    std::vector<mods::PlacementStep::Kind> steps;
    executor.on_step = [&](const mods::PlacementStep& step) { steps.push_back(step.kind); };
    EXPECT_EQ(executor.place(staged_update(executor)).outcome, Outcome::new_set);
    EXPECT_EQ(os.file(at("Kestrava/a.pak")), "yeni Kestrava/a.pak");
    EXPECT_EQ(os.file(at("Kestrava/b.pak")), "eski b");  // unchanged, never touched
    EXPECT_EQ(os.file(at("Kestrava/c.pak")), "yeni Kestrava/c.pak");
    EXPECT_EQ(mods::read_install_record(*os.file(RECORD)).find("kestrava")->version, "v2");
    EXPECT_FALSE(os.file(at(mods::journal_path("kestrava"))));
    EXPECT_FALSE(os.has_folder(at(mods::backup_folder("kestrava"))));
    EXPECT_FALSE(os.has_folder(at(mods::staging_folder("kestrava"))));
    EXPECT_FALSE(steps.empty());
}

TEST_F(Executor, GivesUpAFileInUseAfterItsRetriesWithThePreviousSetWhole) {
    mods::PlacementExecutor executor(os, {MODS, RECORD}, {150ms, 20ms});
    const PlacementJournal journal = staged_update(executor);
    os.set_in_use(at("Kestrava/a.pak"), true);  // the game holds it open
    const auto start = std::chrono::steady_clock::now();
    const PlacementResult placed = executor.place(journal);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(placed.outcome, Outcome::previous_set);
    EXPECT_TRUE(placed.in_use);
    EXPECT_EQ(placed.failed_path, "Kestrava/a.pak");
    expect_previous_set();
    // The new files wait in staging for another try.
    for (std::size_t i = 0; i < journal.entries.size(); ++i) {
        if (journal.entries[i].has_new) {
            EXPECT_TRUE(os.file(at(mods::staged_path("kestrava", i))));
        }
    }

    // Released within the retries: placed.
    os.set_in_use(at("Kestrava/a.pak"), false);
    EXPECT_EQ(executor.place(journal).outcome, Outcome::new_set);
}

TEST_F(Executor, NeverFollowsALinkWhereAFolderShouldBe) {
    mods::PlacementExecutor executor(os, {MODS, RECORD}, {50ms, 10ms});
    staged_update(executor);  // stages a.pak and c.pak as entries 0 and 1
    // Kestrava/Yeni/ does not exist yet; a link stands where the new file's
    // folder would go.
    result.files.push_back({"Kestrava/Yeni/d.pak", 1, A});
    os.add_file("C:\\Windows\\System32\\önemli.dll", "sistem");
    os.add_link(at("Kestrava/Yeni"), "C:\\Windows\\System32");
    const PlacementJournal linked = mods::build_placement_journal(
        "kestrava", &previous, result, {"Kestrava/a.pak", "Kestrava/c.pak", "Kestrava/Yeni/d.pak"},
        [&](const std::string& p) { return executor.exists(p); });
    os.add_file(at(mods::staged_path("kestrava", 2)), "yeni d");
    const PlacementResult placed = executor.place(linked);
    EXPECT_EQ(placed.outcome, Outcome::previous_set) << placed.error;
    expect_previous_set();
    EXPECT_EQ(os.file("C:\\Windows\\System32\\önemli.dll"), "sistem");
    EXPECT_FALSE(os.file("C:\\Windows\\System32\\d.pak"));
    EXPECT_TRUE(os.has_link(at("Kestrava/Yeni")));
}

TEST_F(Executor, TheNextStartFinishesOrUndoesWhatItFinds) {
    mods::PlacementExecutor executor(os, {MODS, RECORD});
    // Cut after the previous a.pak went to the backup: forward, all staged.
    PlacementJournal journal = staged_update(executor);
    os.add_file(at(mods::journal_path("kestrava")), mods::format_placement_journal(journal));
    os.add_file(at(mods::backup_path("kestrava", 0)), "eski a");
    os.remove(at("Kestrava/a.pak"));
    auto recovered = mods::recover_placements(os, {MODS, RECORD});
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].id, "kestrava");
    EXPECT_EQ(recovered[0].result.outcome, Outcome::new_set);
    EXPECT_EQ(os.file(at("Kestrava/a.pak")), "yeni Kestrava/a.pak");
    EXPECT_EQ(mods::read_install_record(*os.file(RECORD)).find("kestrava")->version, "v2");

    // A journal that is not the writer's own is left alone; so is every
    // file it names.
    os.add_file(at(".velmora/zenta.journal"), "velmora-placement-v1\nbozuk\n");
    recovered = mods::recover_placements(os, {MODS, RECORD});
    EXPECT_TRUE(recovered.empty());
    EXPECT_TRUE(os.file(at(".velmora/zenta.journal")));
}

}  // namespace
}  // namespace velmora::testing
