// Runs a mod's placement on the platform's primitives: the journal written
// atomically, then the steps of mods/placement_plan.hpp one by one, every
// path taken beneath the mods folder through real folders only (a link
// where a folder should be stops the step), a rename never onto an
// existing file. A file in use (the game running, an antivirus scan) is
// retried for the policy's time; a step that still fails before the record
// is written turns the journal to "back" and runs the plan that restores
// the previous set; a failure after it, or of the way back, stops, and the
// next start finishes from the journal (recover_placements). So the mods
// folder holds the complete previous or the complete new set of that mod's
// files, never a mix, and files of other mods or the user's own are never
// named by any step.
//
// Runs on a worker thread, never the interface thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mods/placement_journal.hpp"
#include "mods/placement_plan.hpp"
#include "platform/platform.hpp"

namespace velmora::mods {

// How long a file in use is tried again.
struct RetryPolicy {
    std::chrono::milliseconds patience{10000};
    std::chrono::milliseconds interval{250};
};

struct PlacementResult {
    enum class Outcome {
        new_set,       // placed and recorded
        previous_set,  // given up (or recovered) back to the previous files; the record unchanged
        damaged,       // neither set is whole (files were removed from outside); what exists was put back
        interrupted,   // a step failed and could not be undone now; the next start finishes it
    };
    Outcome outcome = Outcome::new_set;
    std::string failed_path;  // "/" path of the file a step failed on (empty when none)
    bool in_use = false;      // the failure was a file held open past the retries
    std::string error;        // the platform's text of the failure
};

struct PlacementPaths {
    std::string mods_dir;     // Windows path text
    std::string record_path;  // installed_mods.json beside the settings file
};

class PlacementExecutor {
public:
    PlacementExecutor(platform::Platform& platform, PlacementPaths paths, RetryPolicy retry = {});

    // Called after every step that succeeded (tests and test programs pause
    // or count there).
    std::function<void(const PlacementStep& step)> on_step;

    // Writes the journal, then brings the mod's files to the new set or,
    // when a step fails, back to the previous one.
    PlacementResult place(PlacementJournal journal);

    // Finishes or rolls back a journal found on disk, as its plan says.
    PlacementResult resume(PlacementJournal journal);

    // The journal of a mod, when one is on disk (nothing when it is absent
    // or unreadable).
    std::optional<PlacementJournal> read_journal(const std::string& id) const;
    // The install record as the file holds it (empty when absent).
    InstallRecord read_record() const;
    // Whether a regular file stands at a "/" path beneath the mods folder.
    bool exists(const std::string& path) const;

private:
    PlacementResult run(PlacementJournal& journal);
    void run_steps(const PlacementPlan& plan, const PlacementJournal& journal);
    void run_step(const PlacementStep& step, const PlacementJournal& journal);
    void write_journal(const PlacementJournal& journal);
    template <typename Action>
    void with_retries(const std::string& path, Action&& action);
    std::string host_path(const std::string& path) const;  // the Windows path of a "/" path
    void require_real_folders(const std::string& path, bool create);

    platform::Platform& platform_;
    PlacementPaths paths_;
    RetryPolicy retry_;
    bool record_written_ = false;  // in the plan running now
};

// What the start found and did for one journal.
struct RecoveredPlacement {
    std::string id;
    PlacementResult result;
};

// Finishes or rolls back every placement cut short, by the journals in the
// mods folder's working folder; a journal that cannot be read is left as it
// is. Call once at start, on a worker, before any install runs.
std::vector<RecoveredPlacement> recover_placements(platform::Platform& platform, const PlacementPaths& paths,
                                                   RetryPolicy retry = {});

}  // namespace velmora::mods
