#include "mods/placement_plan.hpp"

namespace velmora::mods {
namespace {

using Direction = PlacementJournal::Direction;
using Kind = PlacementStep::Kind;

// What the disk shows for one entry.
struct Seen {
    bool staged = false;     // its staged file
    bool at_path = false;    // a file at its path
    bool in_backup = false;  // its backup file
};

// Whether the entry can reach its new state, and its previous state.
struct Reach {
    bool forward = false;
    bool back = false;
};

Reach reach(const JournalEntry& entry, const Seen& seen) {
    if (entry.had_old && entry.has_new) {
        const int state = (seen.staged ? 4 : 0) | (seen.at_path ? 2 : 0) | (seen.in_backup ? 1 : 0);
        switch (state) {
            case 0b110: case 0b101: case 0b011: return {true, true};  // not begun, moved out, moved in
            case 0b010: case 0b001: return {false, true};             // the new file is gone
            case 0b100: return {true, false};                         // the previous file is gone
            default: return {false, false};
        }
    }
    if (entry.had_old) {  // a file the new set no longer has; its staged name is not its own
        if (seen.at_path != seen.in_backup) return {true, true};
        return {!seen.at_path, false};  // gone from both: the new state has it gone too
    }
    // a new file where none stood; its backup name is not its own
    if (seen.staged != seen.at_path) return {true, true};
    return {false, !seen.staged};  // gone from both: the previous state has no file there
}

struct Context {
    const PlacementJournal& journal;
    std::vector<Seen> seen;
    std::vector<Reach> reach;
};

void add(PlacementPlan& plan, Kind kind, std::string from = {}, std::string to = {}) {
    plan.steps.push_back({kind, std::move(from), std::move(to)});
}

void plan_forward(const Context& c, PlacementPlan& plan) {
    const std::string& id = c.journal.id;
    const auto& entries = c.journal.entries;
    for (std::size_t i = 0; i < entries.size(); ++i)  // the previous files out of the way
        if (entries[i].had_old && c.seen[i].at_path && !c.seen[i].in_backup)
            add(plan, Kind::rename, entries[i].path, backup_path(id, i));
    for (std::size_t i = 0; i < entries.size(); ++i)  // the new files in
        if (entries[i].has_new && c.seen[i].staged) add(plan, Kind::rename, staged_path(id, i), entries[i].path);
    add(plan, Kind::write_record);
    add(plan, Kind::mark_done);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].had_old && (c.seen[i].in_backup || c.seen[i].at_path))
            add(plan, Kind::remove_file, backup_path(id, i));
    add(plan, Kind::remove_journal);
    add(plan, Kind::remove_folder, backup_folder(id));
    add(plan, Kind::remove_folder, staging_folder(id));
}

// Puts back what can be put back; an entry that cannot reach its previous
// state is left as it is (a damaged placement deletes nothing).
void plan_back(const Context& c, PlacementPlan& plan) {
    const std::string& id = c.journal.id;
    const auto& entries = c.journal.entries;
    for (std::size_t i = 0; i < entries.size(); ++i)  // the new files back to staging, kept for another try
        if (c.reach[i].back && entries[i].has_new && c.seen[i].at_path && !c.seen[i].staged &&
            (!entries[i].had_old || c.seen[i].in_backup))
            add(plan, Kind::rename, entries[i].path, staged_path(id, i));
    for (std::size_t i = 0; i < entries.size(); ++i)  // the previous files in
        if (c.reach[i].back && entries[i].had_old && c.seen[i].in_backup)
            add(plan, Kind::rename, backup_path(id, i), entries[i].path);
    add(plan, Kind::remove_journal);
    add(plan, Kind::remove_folder, backup_folder(id));
}

void plan_done(const Context& c, PlacementPlan& plan) {
    const auto& entries = c.journal.entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].had_old && c.seen[i].in_backup) add(plan, Kind::remove_file, backup_path(c.journal.id, i));
    add(plan, Kind::remove_journal);
    add(plan, Kind::remove_folder, backup_folder(c.journal.id));
    add(plan, Kind::remove_folder, staging_folder(c.journal.id));
}

}  // namespace

PlacementPlan plan_placement(const PlacementJournal& journal, const ExistsOnDisk& exists) {
    Context c{journal, {}, {}};
    bool all_forward = true, all_back = true;
    for (std::size_t i = 0; i < journal.entries.size(); ++i) {
        const JournalEntry& entry = journal.entries[i];
        c.seen.push_back({entry.has_new && exists(staged_path(journal.id, i)), exists(entry.path),
                          entry.had_old && exists(backup_path(journal.id, i))});
        c.reach.push_back(reach(entry, c.seen.back()));
        all_forward = all_forward && c.reach.back().forward;
        all_back = all_back && c.reach.back().back;
    }
    PlacementPlan plan;
    if (journal.direction == Direction::done) {
        plan_done(c, plan);
    } else if ((journal.direction == Direction::forward && all_forward) || (all_forward && !all_back)) {
        plan_forward(c, plan);
    } else {
        plan.outcome = all_back ? PlacementPlan::Outcome::previous_set : PlacementPlan::Outcome::damaged;
        plan_back(c, plan);
    }
    return plan;
}

}  // namespace velmora::mods
