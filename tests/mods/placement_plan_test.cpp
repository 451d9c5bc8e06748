// The placement plan on a small in-memory model of the mods folder: an
// install, an install over files put there by hand, an update, a repair and
// a removal of 1, 2 and 50 files, cut after every single step (and cut again
// during the recovery), given up at every step before the record is written,
// and with files taken away from outside. After the recovery the folder
// holds exactly the previous set or exactly the new set of the mod, the
// record says which, and the other mod's and the user's files are as they
// were.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "mods/install_rules.hpp"
#include "mods/placement_plan.hpp"

namespace velmora::testing {
namespace {

using mods::InstallRecord;
using mods::PlacementJournal;
using mods::PlacementPlan;
using mods::PlacementStep;
using mods::RecordedFile;
using mods::RecordedMod;
using Kind = PlacementStep::Kind;

const std::string ID = "kestrava";
constexpr std::size_t ALL = std::numeric_limits<std::size_t>::max();

// The mods folder: files by "/" path with their contents, and the record.
struct Folder {
    std::map<std::string, std::string> files;
    InstallRecord record;

    bool exists(const std::string& path) const { return files.count(path) != 0; }
    // What the game sees: everything outside the launcher's working folder.
    std::map<std::string, std::string> view() const {
        std::map<std::string, std::string> shown;
        for (const auto& [path, contents] : files)
            if (path.rfind(std::string(mods::WORK_FOLDER) + "/", 0) != 0) shown.emplace(path, contents);
        return shown;
    }
    bool holds_under(const std::string& folder) const {
        return std::any_of(files.begin(), files.end(),
                           [&](const auto& file) { return file.first.rfind(folder + "/", 0) == 0; });
    }
};

// Runs one step as the executor does. False when the step is impossible.
bool run_step(Folder& folder, const PlacementJournal& journal, const PlacementStep& step) {
    switch (step.kind) {
        case Kind::rename: {
            const auto from = folder.files.find(step.from);
            if (from == folder.files.end() || folder.exists(step.to)) return false;
            folder.files[step.to] = from->second;
            folder.files.erase(step.from);
            return true;
        }
        case Kind::remove_file: return folder.files.erase(step.from) == 1;
        case Kind::remove_folder: return true;  // a folder goes only when empty: nothing to model
        case Kind::write_record: mods::apply_placement_result(journal, folder.record); return true;
        case Kind::mark_done: {
            PlacementJournal done = journal;
            done.direction = PlacementJournal::Direction::done;
            folder.files[mods::journal_path(ID)] = mods::format_placement_journal(done);
            return true;
        }
        case Kind::remove_journal: return folder.files.erase(mods::journal_path(ID)) == 1;
    }
    return false;
}

// Reads the journal from the folder and runs at most `limit` steps of its
// plan (fewer: the process was cut). Returns the plan.
PlacementPlan recover(Folder& folder, std::size_t limit = ALL) {
    const auto text = folder.files.find(mods::journal_path(ID));
    if (text == folder.files.end()) return {};
    const auto journal = mods::read_placement_journal(text->second);
    EXPECT_TRUE(journal) << "the journal reads back";
    if (!journal) return {};
    const PlacementPlan plan =
        mods::plan_placement(*journal, [&](const std::string& path) { return folder.exists(path); });
    for (std::size_t i = 0; i < plan.steps.size() && i < limit; ++i)
        EXPECT_TRUE(run_step(folder, *journal, plan.steps[i])) << "step " << i << " from " << plan.steps[i].from;
    return plan;
}

// One placement: the folder before it, with the journal written and the new
// files staged, and the two folders it may end as.
struct Placement {
    const char* what;
    Folder start;
    std::map<std::string, std::string> previous_view, new_view;
    InstallRecord previous_record, new_record;
};

std::string mod_path(std::size_t i) { return "Kestrava Haritası/Alt Klasör!/dosya " + std::to_string(i) + ".pak"; }

Folder others() {
    Folder folder;
    folder.files["Başka Mod/harita.pak"] = "other mod";
    folder.files["Kendi Dosyam.pak"] = "the user's own";
    folder.record.put({"baska", "v3", {{"Başka Mod/harita.pak", 9, std::string(64, 'c')}}});
    return folder;
}

RecordedFile recorded(const std::string& path, const std::string& contents) {
    return {path, contents.size(), std::string(64, contents.front() == 'n' ? 'b' : 'a')};
}

// Writes the journal and stages the fetched files, as the transfer leaves them.
Placement begin(const char* what, Folder folder, const RecordedMod* previous, const std::optional<RecordedMod>& result,
                const std::map<std::string, std::string>& fetched) {
    Placement p{what, folder, folder.view(), {}, folder.record, folder.record};
    std::vector<std::string> fetched_paths;
    for (const auto& [path, contents] : fetched) fetched_paths.push_back(path);
    const PlacementJournal journal = mods::build_placement_journal(
        ID, previous, result, fetched_paths, [&](const std::string& path) { return folder.exists(path); });
    for (std::size_t i = 0; i < journal.entries.size(); ++i) {
        const auto& entry = journal.entries[i];
        if (entry.has_new) p.start.files[mods::staged_path(ID, i)] = fetched.at(entry.path);
    }
    p.start.files[mods::journal_path(ID)] = mods::format_placement_journal(journal);
    p.new_view = p.previous_view;
    for (const auto& entry : journal.entries)
        if (entry.has_new) p.new_view[entry.path] = fetched.at(entry.path);
        else p.new_view.erase(entry.path);
    mods::apply_placement_result(journal, p.new_record);
    return p;
}

// Install, install over files put there by hand, update, repair and removal
// of a mod of n files.
std::vector<Placement> placements(std::size_t n) {
    std::vector<Placement> all;
    RecordedMod fresh{ID, "v2", {}};
    std::map<std::string, std::string> fresh_files;
    for (std::size_t i = 0; i < n; ++i) {
        fresh_files[mod_path(i)] = "new " + mod_path(i);
        fresh.files.push_back(recorded(mod_path(i), fresh_files[mod_path(i)]));
    }
    all.push_back(begin("install", others(), nullptr, fresh, fresh_files));

    Folder by_hand = others();
    for (std::size_t i = 0; i < n; i += 2) by_hand.files[mod_path(i)] = "by hand";
    all.push_back(begin("install over files put there by hand", by_hand, nullptr, fresh, fresh_files));

    // v1 has files 0..n-1; v2 changes every third, keeps the next, drops
    // the one after, and adds n/3 + 1 files.
    Folder v1 = others();
    RecordedMod old{ID, "v1", {}};
    for (std::size_t i = 0; i < n; ++i) {
        v1.files[mod_path(i)] = "old " + mod_path(i);
        old.files.push_back(recorded(mod_path(i), v1.files[mod_path(i)]));
    }
    v1.record.put(old);
    RecordedMod v2{ID, "v2", {}};
    std::map<std::string, std::string> changed;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 3 == 2) continue;
        if (i % 3 == 0) changed[mod_path(i)] = "new " + mod_path(i);
        v2.files.push_back(recorded(mod_path(i), i % 3 == 0 ? changed[mod_path(i)] : v1.files[mod_path(i)]));
    }
    for (std::size_t j = 0; j <= n / 3; ++j) {
        const std::string path = "Kestrava Haritası/Yeni/ek " + std::to_string(j) + ".pak";
        changed[path] = "new " + path;
        v2.files.push_back(recorded(path, changed[path]));
    }
    all.push_back(begin("update", v1, &old, v2, changed));

    Folder broken = v1;
    broken.files[mod_path(0)] = "corrupt";
    if (n > 1) broken.files.erase(mod_path(1));
    std::map<std::string, std::string> repaired = {{mod_path(0), v1.files[mod_path(0)]}};
    if (n > 1) repaired[mod_path(1)] = v1.files[mod_path(1)];
    all.push_back(begin("repair", broken, &old, old, repaired));

    all.push_back(begin("removal", v1, &old, std::nullopt, {}));
    return all;
}

void expect_no_leftovers(const Folder& folder, const std::string& what) {
    EXPECT_FALSE(folder.exists(mods::journal_path(ID))) << what;
    EXPECT_FALSE(folder.holds_under(mods::backup_folder(ID))) << what;
}

void expect_new_set(const Placement& p, const Folder& folder, const std::string& what) {
    EXPECT_EQ(folder.view(), p.new_view) << what;
    EXPECT_EQ(folder.record, p.new_record) << what;
    expect_no_leftovers(folder, what);
    EXPECT_FALSE(folder.holds_under(mods::staging_folder(ID))) << what;
}

void expect_previous_set(const Placement& p, const Folder& folder, const std::string& what) {
    EXPECT_EQ(folder.view(), p.previous_view) << what;
    EXPECT_EQ(folder.record, p.previous_record) << what;
    expect_no_leftovers(folder, what);
}

std::string label(const Placement& p, std::size_t n, std::size_t cut, std::size_t second_cut = ALL) {
    return std::string(p.what) + " of " + std::to_string(n) + " files, cut after " + std::to_string(cut) +
           (second_cut == ALL ? "" : " and again after " + std::to_string(second_cut));
}

TEST(PlacementPlan, PlacesOneFileInTheseSteps) {
    Folder folder = others();
    folder.files["K/a.pak"] = "old";
    const RecordedMod v1{ID, "v1", {{"K/a.pak", 3, std::string(64, 'a')}}};
    const RecordedMod v2{ID, "v2", {{"K/a.pak", 3, std::string(64, 'b')}}};
    const PlacementJournal journal = mods::build_placement_journal(
        ID, &v1, v2, {"K/a.pak"}, [&](const std::string& path) { return folder.exists(path); });
    folder.files[mods::staged_path(ID, 0)] = "new";
    const PlacementPlan plan = mods::plan_placement(journal, [&](const std::string& p) { return folder.exists(p); });
    EXPECT_EQ(plan.outcome, PlacementPlan::Outcome::new_set);
    EXPECT_EQ(plan.steps, (std::vector<PlacementStep>{
                              {Kind::rename, "K/a.pak", ".velmora/backup/kestrava/0"},
                              {Kind::rename, ".velmora/staging/kestrava/0", "K/a.pak"},
                              {Kind::write_record, "", ""},
                              {Kind::mark_done, "", ""},
                              {Kind::remove_file, ".velmora/backup/kestrava/0", ""},
                              {Kind::remove_journal, "", ""},
                              {Kind::remove_folder, ".velmora/backup/kestrava", ""},
                              {Kind::remove_folder, ".velmora/staging/kestrava", ""},
                          }));
}

// Killed after any step, the next start finishes the placement; killed again
// during that recovery, the start after it still does.
TEST(PlacementPlan, ACutAfterAnyStepEndsInTheNewSet) {
    for (std::size_t n : {1, 2, 50}) {
        for (const Placement& p : placements(n)) {
            Folder whole = p.start;
            const std::size_t steps = recover(whole).steps.size();
            expect_new_set(p, whole, label(p, n, steps));
            for (std::size_t cut = 0; cut <= steps; ++cut) {
                Folder once = p.start;
                recover(once, cut);
                Folder probe = once;
                const std::size_t recovery_steps = recover(probe).steps.size();
                expect_new_set(p, probe, label(p, n, cut));
                // For 50 files, every tenth cut is cut again at every seventh
                // step of its recovery, which keeps the run short.
                if (n == 50 && cut % 10 != 0) continue;
                for (std::size_t again = 0; again <= recovery_steps; again += (n == 50 ? 7 : 1)) {
                    Folder twice = once;
                    recover(twice, again);
                    recover(twice);
                    expect_new_set(p, twice, label(p, n, cut, again));
                }
            }
        }
    }
}

// A step that fails before the record is written (a file in use) turns the
// placement back; a cut during the turning back still ends in the previous
// set. A failure after the record is written leaves the journal, and the
// next start finishes.
TEST(PlacementPlan, GivingUpBeforeTheRecordRestoresThePreviousSet) {
    for (std::size_t n : {1, 2, 50}) {
        for (const Placement& p : placements(n)) {
            Folder probe = p.start;
            const std::vector<PlacementStep> steps = recover(probe).steps;
            for (std::size_t failed = 0; failed < steps.size(); ++failed) {
                Folder folder = p.start;
                recover(folder, failed);  // the steps before the failing one ran
                const bool recorded = std::any_of(steps.begin(), steps.begin() + static_cast<long>(failed),
                                                  [](const PlacementStep& s) { return s.kind == Kind::write_record; });
                if (recorded) {
                    recover(folder);
                    expect_new_set(p, folder, label(p, n, failed) + ", failing after the record");
                    continue;
                }
                auto journal = mods::read_placement_journal(folder.files.at(mods::journal_path(ID)));
                ASSERT_TRUE(journal);
                journal->direction = PlacementJournal::Direction::back;
                folder.files[mods::journal_path(ID)] = mods::format_placement_journal(*journal);
                Folder whole = folder;
                const PlacementPlan back = recover(whole);
                EXPECT_EQ(back.outcome, PlacementPlan::Outcome::previous_set);
                expect_previous_set(p, whole, label(p, n, failed) + ", failing");
                if (n == 50 && failed % 10 != 0) continue;  // as above
                for (std::size_t cut = 0; cut <= back.steps.size(); cut += (n == 50 ? 5 : 1)) {
                    Folder cut_folder = folder;
                    recover(cut_folder, cut);
                    recover(cut_folder);
                    expect_previous_set(p, cut_folder, label(p, n, failed, cut) + " while turning back");
                }
            }
        }
    }
}

// The staged new files are kept after turning back, so another try need not
// fetch them again.
TEST(PlacementPlan, TurningBackKeepsTheVerifiedNewFilesStaged) {
    const Placement p = placements(2)[2];  // the update
    Folder folder = p.start;
    recover(folder, 3);  // the previous files moved out, one new file in
    auto journal = mods::read_placement_journal(folder.files.at(mods::journal_path(ID)));
    ASSERT_TRUE(journal);
    journal->direction = PlacementJournal::Direction::back;
    folder.files[mods::journal_path(ID)] = mods::format_placement_journal(*journal);
    recover(folder);
    expect_previous_set(p, folder, "turned back");
    for (std::size_t i = 0; i < journal->entries.size(); ++i)
        if (journal->entries[i].has_new) {
            EXPECT_TRUE(folder.exists(mods::staged_path(ID, i))) << i;
        }
}

// Files taken away from outside between the cut and the next start: the plan
// goes where the files allow and never deletes a file it cannot put back.
TEST(PlacementPlan, FilesTakenAwayDecideTheWay) {
    const Placement update = placements(2)[2];
    {
        Folder folder = update.start;  // a staged file gone before anything moved
        folder.files.erase(mods::staged_path(ID, 0));
        const PlacementPlan plan = recover(folder);
        EXPECT_EQ(plan.outcome, PlacementPlan::Outcome::previous_set);
        expect_previous_set(update, folder, "a staged file gone");
    }
    {
        Folder folder = update.start;  // turned back, but a moved-out file is gone: forward is whole
        recover(folder, 1);
        auto journal = mods::read_placement_journal(folder.files.at(mods::journal_path(ID)));
        ASSERT_TRUE(journal);
        journal->direction = PlacementJournal::Direction::back;
        folder.files[mods::journal_path(ID)] = mods::format_placement_journal(*journal);
        folder.files.erase(mods::backup_path(ID, 0));
        EXPECT_EQ(recover(folder).outcome, PlacementPlan::Outcome::new_set);
        expect_new_set(update, folder, "a backup gone while turning back");
    }
    {
        // A staged file gone after its previous file moved out, and a file of
        // unknown origin where a new one goes: neither set is whole.
        Folder folder = update.start;
        recover(folder, 1);
        folder.files.erase(mods::staged_path(ID, 0));
        folder.files["Kestrava Haritası/Yeni/ek 0.pak"] = "unknown";
        const auto before = folder.files;
        const PlacementPlan plan = recover(folder);
        EXPECT_EQ(plan.outcome, PlacementPlan::Outcome::damaged);
        for (const auto& [path, contents] : before) {
            if (path == mods::journal_path(ID)) continue;
            const bool kept = std::any_of(folder.files.begin(), folder.files.end(),
                                          [&](const auto& file) { return file.second == contents; });
            EXPECT_TRUE(kept) << path << " was deleted";
        }
        EXPECT_EQ(folder.files.at(mod_path(0)), "old " + mod_path(0));  // put back
        EXPECT_EQ(folder.record, update.previous_record);
        EXPECT_FALSE(folder.exists(mods::journal_path(ID)));
    }
}

}  // namespace
}  // namespace velmora::testing
