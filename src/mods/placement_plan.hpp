// What brings a mod's files from wherever a placement stands to the complete
// new set or the complete previous set: a list of steps planned from the
// journal and the files the disk shows. The same plan places a fresh
// journal and recovers one cut at any point, so there is one road.
//
// The rule: roll forward when the journal says forward (or done) and every
// new file is in place or staged; otherwise roll back when every previous
// file is in place or in the backup; otherwise roll forward when that is
// complete (the journal said back but a previous file is gone); otherwise
// neither set is whole (files were removed from outside): undo what can be
// undone and say so.
//
// Which file stands at an entry's path follows from the renames being
// atomic: the previous file moves out before the new one moves in, so with
// a backup present (or no previous file) a file at the path is the new one,
// and with the new file still staged it is the previous one.
//
// The executor is a loop over the steps, every path taken beneath the mods
// folder without following links:
//   rename       `from` to `to` (never onto an existing file; missing
//                folders of `to` are created)
//   remove_file  `from`
//   remove_folder `from` when it is empty (a failure is ignored)
//   write_record  the install record with apply_placement_result applied,
//                replaced atomically
//   mark_done     the journal rewritten with direction done, atomically
//   remove_journal
// When a step fails before write_record has succeeded (a file in use after
// its retries, no space): rewrite the journal with direction back, plan
// again and run that plan; if that fails too, stop. When a step fails after
// it: stop. Either way the next start plans from the journal and finishes.
#pragma once

#include <string>
#include <vector>

#include "mods/placement_journal.hpp"

namespace velmora::mods {

struct PlacementStep {
    enum class Kind { rename, remove_file, remove_folder, write_record, mark_done, remove_journal };
    Kind kind = Kind::rename;
    std::string from;  // rename, remove_file, remove_folder: a "/" path beneath the mods folder
    std::string to;    // rename only
    bool operator==(const PlacementStep&) const = default;
};

struct PlacementPlan {
    enum class Outcome {
        new_set,       // the steps end with the new files in place and recorded
        previous_set,  // the steps end with the previous files in place, the record unchanged
        damaged,       // neither set is whole; the steps put back what exists
    };
    Outcome outcome = Outcome::new_set;
    std::vector<PlacementStep> steps;
};

PlacementPlan plan_placement(const PlacementJournal& journal, const ExistsOnDisk& exists);

}  // namespace velmora::mods
