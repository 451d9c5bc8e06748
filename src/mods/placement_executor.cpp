/*
 * Moves a mod's files into place in steps that a journal on disk lets a later run finish or undo.
 * place() writes the journal before the first step; run() plans from the journal and the files
 * present, carries the steps out, and on a failure turns the journal round and undoes them. What
 * cannot be undone is left to recover_placements(), which finds the journals at the next start and
 * hands them to resume(). record_written_ decides between the two: once the install record is
 * written, run() no longer turns back.
 */
#include "mods/placement_executor.hpp"

#include <thread>

#include "core/settings_file.hpp"
#include "core/windows_path.hpp"
#include "mods/install_rules.hpp"

namespace velmora::mods {
namespace {

using platform::FileKind;
using platform::PlatformError;
using Kind = PlacementStep::Kind;

// A step that failed: the file it named and why.
struct StepFailure {
    // The struct is not derived from PlatformError, so one thrown by with_retries() passes the
    // handlers in run_steps() and keeps its `in_use`. The path is empty when the failure concerns
    // no file.
    std::string path;
    bool in_use = false;
    std::string error;
};

PlacementResult::Outcome outcome_of(PlacementPlan::Outcome outcome) {
    switch (outcome) {
        case PlacementPlan::Outcome::new_set: return PlacementResult::Outcome::new_set;
        case PlacementPlan::Outcome::previous_set: return PlacementResult::Outcome::previous_set;
        case PlacementPlan::Outcome::damaged: return PlacementResult::Outcome::damaged;
    }
    return PlacementResult::Outcome::damaged;
}

// The folders of a "/" path, without its last component ("" for none).
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

PlacementExecutor::PlacementExecutor(platform::Platform& platform, PlacementPaths paths, RetryPolicy retry)
    : platform_(platform), paths_(std::move(paths)), retry_(retry) {}

std::string PlacementExecutor::host_path(const std::string& path) const {
    std::string relative = path;
    for (char& c : relative)
        if (c == '/') c = '\\';
    return core::join_path(paths_.mods_dir, relative);
}

bool PlacementExecutor::exists(const std::string& path) const {
    return platform_.file_kind(host_path(path)) == FileKind::file;
}

// Every folder of `path` beneath the mods folder must be a real folder, no
// link; with `create` the missing ones are made (without following links).
void PlacementExecutor::require_real_folders(const std::string& path, bool create) {
    const std::string parent = parent_of(path);
    if (parent.empty()) return;
    if (create) {
        platform_.create_folder_beneath(paths_.mods_dir, parent);
        return;
    }
    // Walks down one folder at a time. For "a/b/c.pak" the parent is "a/b": "a" is checked and
    // `start` becomes 2, then "a/b" is checked and `start` becomes 4, past the length 3, which
    // ends the loop.
    std::string walked;
    for (std::size_t start = 0; start <= parent.size();) {
        const std::size_t end = std::min(parent.find('/', start), parent.size());
        walked += (walked.empty() ? "" : "/") + parent.substr(start, end - start);
        const FileKind kind = platform_.file_kind(host_path(walked));
        if (kind == FileKind::missing) return;  // the step finds nothing there and says so
        if (kind != FileKind::folder)
            throw PlatformError("'" + host_path(walked) + "' is not a folder beneath the mods folder");
        start = end + 1;
    }
}

// The action runs at least once, however short the patience. Only a file in use is tried again;
// any other PlatformError ends it at once. The deadline is looked at before the sleep, so the last
// try can come about one interval after it.
template <typename Action>
void PlacementExecutor::with_retries(const std::string& path, Action&& action) {
    const auto give_up = std::chrono::steady_clock::now() + retry_.patience;
    for (;;) {
        try {
            action();
            return;
        } catch (const PlatformError& e) {
            const bool in_use = e.reason() == PlatformError::Reason::in_use;
            if (!in_use || std::chrono::steady_clock::now() >= give_up) throw StepFailure{path, in_use, e.what()};
        }
        std::this_thread::sleep_for(retry_.interval);
    }
}

void PlacementExecutor::write_journal(const PlacementJournal& journal) {
    platform_.create_folder_beneath(paths_.mods_dir, std::string(WORK_FOLDER));
    platform_.replace_file_atomically(host_path(journal_path(journal.id)), format_placement_journal(journal));
}

InstallRecord PlacementExecutor::read_record() const {
    if (platform_.file_kind(paths_.record_path) == FileKind::missing) return {};
    return read_install_record(platform_.read_file(paths_.record_path, core::MAX_SETTINGS_FILE_BYTES));
}

std::optional<PlacementJournal> PlacementExecutor::read_journal(const std::string& id) const {
    const std::string path = host_path(journal_path(id));
    if (platform_.file_kind(path) != FileKind::file) return std::nullopt;
    try {
        auto journal = read_placement_journal(platform_.read_file(path, MAX_JOURNAL_BYTES));
        // Later steps find the journal file by the id inside it, so a file named for another mod
        // is refused: resuming it would rewrite or remove the wrong journal.
        if (journal && journal->id == id) return journal;
    } catch (const PlatformError&) {
    }
    return std::nullopt;
}

void PlacementExecutor::run_step(const PlacementStep& step, const PlacementJournal& journal) {
    switch (step.kind) {
        case Kind::rename:
            require_real_folders(step.from, false);
            require_real_folders(step.to, true);
            // rename_replacing would overwrite a file at the target, so the plan has to free the
            // target in an earlier step.
            if (platform_.file_kind(host_path(step.to)) != FileKind::missing)
                throw PlatformError("'" + host_path(step.to) + "' is taken", PlatformError::Reason::already_exists);
            with_retries(step.from, [&] { platform_.rename_replacing(host_path(step.from), host_path(step.to)); });
            return;
        case Kind::remove_file:
            require_real_folders(step.from, false);
            with_retries(step.from, [&] { platform_.remove_file_or_link(host_path(step.from)); });
            return;
        case Kind::remove_folder: try { platform_.remove_empty_folder(host_path(step.from));
            } catch (const PlatformError&) {
                // not empty (a partial download waits there) or refused: it stays
            }
            return;
        case Kind::write_record: {
            // Read afresh, so that the result is applied to what the record holds now.
            InstallRecord record = read_record();
            apply_placement_result(journal, record);
            platform_.replace_file_atomically(paths_.record_path, format_install_record(record));
            return;
        }
        case Kind::mark_done: {
            // A copy: only the journal on disk says done, and run() still sees the direction it
            // started with.
            PlacementJournal done = journal;
            done.direction = PlacementJournal::Direction::done;
            write_journal(done);
            return;
        }
        // Until this file is gone, the next start finds the journal and resumes it.
        case Kind::remove_journal: platform_.remove_file_or_link(host_path(journal_path(journal.id))); return;
    }
}

void PlacementExecutor::run_steps(const PlacementPlan& plan, const PlacementJournal& journal) {
    for (const PlacementStep& step : plan.steps) {
        try {
            run_step(step, journal);
        } catch (const PlatformError& e) {
            throw StepFailure{step.from, false, e.what()};
        } catch (const std::length_error& e) {
            throw StepFailure{{}, false, e.what()};  // a record that would outgrow its reader
        }
        if (step.kind == Kind::write_record) record_written_ = true;
        if (on_step) on_step(step);
    }
}

PlacementResult PlacementExecutor::run(PlacementJournal& journal) {
    const auto exists_here = [this](const std::string& path) { return exists(path); };
    PlacementPlan plan = plan_placement(journal, exists_here);
    // recover_placements() uses one executor for several journals, so the flag of the previous run
    // must not count here.
    record_written_ = false;
    StepFailure failure;
    try {
        run_steps(plan, journal);
        return {outcome_of(plan.outcome), {}, false, {}};
    } catch (const StepFailure& f) {
        failure = f;
    }
    const PlacementResult stopped{PlacementResult::Outcome::interrupted, failure.path, failure.in_use, failure.error};
    // Past the record (or already on the way back) there is nothing to undo
    // now: the next start finishes from the journal.
    if (journal.direction != PlacementJournal::Direction::forward || record_written_) return stopped;
    try {
        // Written before anything is undone: if the undoing is cut as well, the next start goes on
        // backwards instead of forwards again. The plan is made anew, because files may have moved
        // since the first one.
        journal.direction = PlacementJournal::Direction::back;
        write_journal(journal);
        plan = plan_placement(journal, exists_here);
        run_steps(plan, journal);
    } catch (...) {
        // `stopped` names the first failure, not the one met while undoing; the next start takes
        // up whichever journal is on disk.
        return stopped;
    }
    // The outcome is that of the undoing, the error that of the step which caused it.
    return {outcome_of(plan.outcome), failure.path, failure.in_use, failure.error};
}

PlacementResult PlacementExecutor::place(PlacementJournal journal) {
    try {
        write_journal(journal);
    } catch (const PlatformError& e) {
        // Nothing has moved: the previous set is whole.
        return {PlacementResult::Outcome::previous_set, {}, false, e.what()};
    }
    return run(journal);
}

// The journal is already on disk here, so unlike in place() it is not written first.
PlacementResult PlacementExecutor::resume(PlacementJournal journal) { return run(journal); }

std::vector<RecoveredPlacement> recover_placements(platform::Platform& platform, const PlacementPaths& paths,
                                                   RetryPolicy retry) {
    std::vector<RecoveredPlacement> recovered;
    const std::string work = core::join_path(paths.mods_dir, std::string(WORK_FOLDER));
    if (platform.file_kind(work) != FileKind::folder) return recovered;
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform.list_folder(work);
    } catch (const PlatformError&) {
        // A folder that cannot be listed gives an empty result; its journals stay for the next
        // start.
        return recovered;
    }
    constexpr std::string_view SUFFIX = ".journal";
    PlacementExecutor executor(platform, paths, retry);
    for (const platform::FolderEntry& entry : entries) {
        // The length test rules out a bare ".journal", which leaves no id, and keeps the
        // subtraction below from wrapping on shorter names. "abc.journal" has 11 characters; less
        // 8 for the suffix, the first 3 give the id "abc".
        if (entry.kind != FileKind::file || entry.name.size() <= SUFFIX.size()) continue;
        const std::string_view name(entry.name);
        if (name.substr(name.size() - SUFFIX.size()) != SUFFIX) continue;
        const std::string id(name.substr(0, name.size() - SUFFIX.size()));
        if (!is_mod_id(id)) continue;
        if (std::optional<PlacementJournal> journal = executor.read_journal(id))
            recovered.push_back({id, executor.resume(std::move(*journal))});
    }
    return recovered;
}

}  // namespace velmora::mods
