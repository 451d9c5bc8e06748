/*
 * Carries out one install, update, repair or removal of a mod. The list is read and checked, an
 * interrupted placement is completed, the needed files are downloaded into the mod's staging
 * folder, and a journal of the changes goes to the PlacementExecutor. The steps hand their results
 * on through the job's members, so their order in run() matters. A step ends the job early by
 * throwing Failed or Cancelled, which run_install turns into an outcome. partial_download_percent
 * works without a job and counts what cut transfers left in staging.
 */
#include "mods/install_job.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/windows_path.hpp"
#include "mods/install_rules.hpp"
#include "mods/list_signature.hpp"
#include "transfer/file_transfer.hpp"
#include "transfer/progress_meter.hpp"
#include "transfer/streamed_digest.hpp"

namespace velmora::mods {
namespace {

using Status = InstallOutcome::Status;

// Ends the job with a failure, anywhere below run().
struct Failed {
    InstallFailure failure;
    FailureDetail detail;
};
// Thrown when the cancel flag ended the work. The outcome then carries no failure and no notice.
struct Cancelled {};

std::string with_backslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Named after the content, not the path: when a new list changes a file's digest, the bytes held
// for the old content are not continued as the new one.
std::string partial_name(const std::string& sha256) { return sha256 + ".part"; }

// Whether the record lists the file exactly as the list does.
bool recorded_as_listed(const RecordedMod* recorded, const InstallFile& file) {
    if (recorded == nullptr) return false;
    for (const RecordedFile& had : recorded->files)
        if (had.path == file.path) return had.size == file.size && had.sha256 == file.sha256;
    return false;
}

// Empty when the file cannot be opened. choose_files compares this with the listed size, and an
// empty value differs from any size, so a missing file is fetched.
std::optional<std::uint64_t> size_on_disk(const platform::FileSystem& files, const std::string& mods_dir,
                                          const std::string& path) {
    try {
        return files.open_file_beneath(mods_dir, with_backslashes(path))->size();
    } catch (const platform::PlatformError&) {
        return std::nullopt;
    }
}

InstallFailure failure_of(const transfer::TransferError& e) {
    using Kind = transfer::TransferError::Kind;
    switch (e.kind()) {
        case Kind::failed_check: return InstallFailure::file_failed_check;
        case Kind::transport:
            // A status means the server did answer, so that is told apart from a connection that
            // broke.
            return e.http_kind() == net::HttpError::Kind::status ? InstallFailure::server_refused
                                                                 : InstallFailure::connection_dropped;
        case Kind::busy: return InstallFailure::file_in_use;
        case Kind::file:
        // fetch_one handles cancelled before it calls this function, so a cancel is not reported
        // as a write failure.
        case Kind::cancelled: break;
    }
    return InstallFailure::write_failed;
}

// One run of one request. It keeps references to the settings, the request and the progress
// callback, which must outlive it. fetched_ is filled by appending, so run() is meant to be called
// once per object.
class Job {
public:
    Job(platform::Platform& platform, const InstallSettings& settings, const InstallRequest& request,
        const InstallProgressCallback& progress, const std::atomic<bool>* cancel)
        : platform_(platform),
          settings_(settings),
          request_(request),
          progress_(progress),
          cancel_(cancel),
          executor_(platform, settings.paths, settings.retry),
          meter_([this](std::uint64_t done, std::uint64_t total, double speed, std::int64_t eta) {
              // The callback captures this, so the job has to stay where it was built. An empty
              // progress function is allowed.
              if (progress_) progress_({done, total, speed, eta, progress_text(done, total, speed, eta)});
          }) {}

    PlacementExecutor& executor() { return executor_; }

    // Returns the notice-less outcome of a success; throws Failed, Cancelled.
    void run() {
        // Comes first because it sets id_, by which the journal, the record and the staging folder
        // are found.
        read_list();
        finish_earlier_placement();
        // Read after an earlier placement was completed, so that previous_ reflects how that one
        // ended.
        const InstallRecord record = executor_.read_record();
        if (const RecordedMod* mod = record.find(id_)) previous_ = *mod;
        // A removal needs no files, so the clash, space and download steps are skipped.
        if (request_.action == InstallAction::remove) return remove();
        refuse_other_mods_files(record);
        choose_files();
        check_free_space();
        fetch_all();
        place(recorded_mod(manifest_));
    }

private:
    std::string host(const std::string& path) const {
        return core::join_path(settings_.paths.mods_dir, with_backslashes(path));
    }
    const RecordedMod* previous() const { return previous_ ? &*previous_ : nullptr; }

    void read_list() {
        const ManifestRead read = read_install_manifest(request_.mod, settings_.api_base_url);
        id_ = read.manifest.id;
        manifest_ = read.manifest;
        // A valid id is enough to remove a mod, even when its list has since become unusable. A
        // removal without one goes on to the list check below.
        if (request_.action == InstallAction::remove && is_mod_id(id_)) return;
        if (read.kind != ManifestRead::Kind::listed || !manifest_.installable())
            throw Failed{InstallFailure::unsafe_list, {}};
        // A build without publisher keys does not check signatures.
        if (settings_.publisher_keys.empty()) return;
        std::vector<std::string> recorded_versions;
        // previous_ is not set yet at this point, so the recorded version is looked up here for
        // the signature check.
        const InstallRecord record = executor_.read_record();  // kept: find() points into it
        if (const RecordedMod* mod = record.find(id_)) recorded_versions.push_back(mod->version);
        const ListSignature signature = verify_file_list_signature(settings_.publisher_keys, manifest_,
                                                                   recorded_versions);
        if (const auto failure = signature_failure(signature)) throw Failed{*failure, {}};
    }

    void finish_earlier_placement() {
        const std::optional<PlacementJournal> journal = executor_.read_journal(id_);
        if (!journal) return;
        const PlacementResult result = executor_.resume(*journal);
        // Going on over a half-done placement would mix two sets of files, so the job stops here
        // and names the path that blocked it.
        if (result.outcome == PlacementResult::Outcome::interrupted)
            throw Failed{result.in_use ? InstallFailure::file_in_use : InstallFailure::write_failed,
                         {result.failed_path}};
    }

    void refuse_other_mods_files(const InstallRecord& record) {
        std::vector<std::string> paths;
        for (const InstallFile& file : manifest_.files) paths.push_back(file.path);
        const std::vector<std::string> clashes = paths_of_other_mods(record, id_, paths);
        if (!clashes.empty()) throw Failed{InstallFailure::other_mods_file, {clashes.front()}};
    }

    void choose_files() {
        std::unordered_set<std::string> repair;
        // Both sides are compared by install_path_key instead of by their raw spelling.
        for (const std::string& path : request_.repair_paths) repair.insert(install_path_key(path));
        for (const InstallFile& file : manifest_.files) {
            bool fetch = false;
            if (request_.action == InstallAction::repair)
                fetch = repair.count(install_path_key(file.path)) > 0;
            else
                fetch = !recorded_as_listed(previous(), file) ||
                        size_on_disk(platform_, settings_.paths.mods_dir, file.path) != file.size;
            if (fetch) fetched_.push_back(file);
        }
    }

    std::string staging() const { return host(staging_folder(id_)); }

    void check_free_space() {
        if (fetched_.empty()) return;
        std::uint64_t still = 0, largest = 0;
        for (const InstallFile& file : fetched_) {
            // The cap at file.size keeps the subtraction below from wrapping around when a partial
            // file is longer than listed.
            const std::uint64_t held = std::min(file.size, transfer::partial_bytes(platform_, staging(),
                                                                                   partial_name(file.sha256)));
            still += file.size - held;
            largest = std::max(largest, file.size);
        }
        std::uint64_t free = 0;
        try {
            free = platform_.free_space(settings_.paths.mods_dir);
        } catch (const platform::PlatformError&) {
            return;  // the volume does not say: the transfer finds out
        }
        // Room is asked for the missing bytes plus one more copy of the largest file. With files
        // of 100 and 40 bytes and 30 held of the first, still is 70 + 40 = 110 and the need is
        // 210. Exactly 210 free passes.
        if (free < still + largest) throw Failed{InstallFailure::no_space, {{}, still + largest}};
    }

    // Reads fetched_ and the disk at the moment of the call. fetch_all uses it to number the
    // staged files and place() to move them, so fetched_ must not change in between.
    PlacementJournal journal_now(const RecordedMod& result) {
        std::vector<std::string> paths;
        for (const InstallFile& file : fetched_) paths.push_back(file.path);
        return build_placement_journal(id_, previous(), result, paths,
                                       [this](const std::string& path) { return executor_.exists(path); });
    }

    // The path has to be one from fetched_, since the result of the search is dereferenced
    // directly.
    const InstallFile& listed(const std::string& path) const {
        return *std::find_if(fetched_.begin(), fetched_.end(), [&](const InstallFile& f) { return f.path == path; });
    }

    // A staged file an earlier try left at this name, when its digest holds.
    bool staged_already(const std::string& staged, const InstallFile& file) {
        if (platform_.file_kind(host(staged)) != platform::FileKind::file) return false;
        try {
            auto input = platform_.open_file_beneath(settings_.paths.mods_dir, with_backslashes(staged));
            // The size is compared first, so a file of the wrong length is not hashed.
            const auto digest = input->size() == file.size ? transfer::sha256_of_file(*input, cancel_) : std::nullopt;
            if (digest && digest->sha256 == file.sha256) return true;
            // Tested before the removal: a cancel can cut the hashing short, and a file whose
            // digest is still unknown should not be deleted for it.
            if (cancel_ != nullptr && cancel_->load()) throw Cancelled{};
            platform_.remove_file_or_link(host(staged));
        } catch (const platform::PlatformError&) {
        }
        return false;
    }

    void fetch_all();
    void fetch_one(const InstallFile& file, const std::string& staged_name, std::uint64_t base);
    void place(const std::optional<RecordedMod>& result);
    void remove() {
        // Ends as a success, so removing a mod twice is no error.
        if (!previous_) return;  // nothing recorded: nothing of it to remove
        place(std::nullopt);
    }
    void clear_staging() noexcept;

    platform::Platform& platform_;
    const InstallSettings& settings_;
    const InstallRequest& request_;
    const InstallProgressCallback& progress_;
    const std::atomic<bool>* cancel_;
    PlacementExecutor executor_;
    transfer::ProgressMeter meter_;
    std::string id_;
    InstallManifest manifest_;
    std::optional<RecordedMod> previous_;
    std::vector<InstallFile> fetched_;
};

void Job::fetch_all() {
    // An empty choice does not end the job. run() still calls place(), so that a list which merely
    // drops files or raises the version takes effect.
    if (fetched_.empty()) return;
    platform_.create_folder_beneath(settings_.paths.mods_dir, staging_folder(id_));
    const PlacementJournal journal = journal_now(recorded_mod(manifest_));
    std::uint64_t total = 0, held = 0;
    for (const InstallFile& file : fetched_) {
        total += file.size;
        held += std::min(file.size, transfer::partial_bytes(platform_, staging(), partial_name(file.sha256)));
    }
    meter_.start(total, held);
    std::uint64_t done = 0;  // bytes of the files finished, and held of those to come
    for (std::size_t i = 0; i < journal.entries.size(); ++i) {
        // Entries without a new file are skipped but keep their index, because staged files are
        // named by their position in the journal.
        if (!journal.entries[i].has_new) continue;
        const InstallFile& file = listed(journal.entries[i].path);
        const std::uint64_t waiting = std::min(file.size, transfer::partial_bytes(platform_, staging(),
                                                                                  partial_name(file.sha256)));
        // Takes this file's held bytes out of the sum, as its own progress counts them. With files
        // of 100 and 50 bytes, 30 and 20 held, the meter starts at 50. The first file runs on base
        // 0 + 20 and ends at 120; the second runs on base 100 and ends at 150.
        held -= waiting;
        const std::string staged = staged_path(id_, i);
        if (!staged_already(staged, file)) fetch_one(file, std::to_string(i), done + held);
        done += file.size;
        meter_.advance(done + held);
    }
}

// base is what the meter shows for the other files: those finished, and the bytes held of those to
// come.
void Job::fetch_one(const InstallFile& file, const std::string& staged_name, std::uint64_t base) {
    transfer::FileTransfer job;
    job.url = file.url;
    job.folder = staging();
    job.partial_name = partial_name(file.sha256);
    job.final_name = staged_name;
    job.expected_size = file.size;
    job.expected_sha256 = file.sha256;
    // The kept bytes stay under the digest's name, where a later try and partial_download_percent
    // find them.
    job.keep_partial_on_cancel = true;
    job.read_timeout = settings_.read_timeout;
    job.min_speed = settings_.min_speed;
    job.min_speed_window = settings_.min_speed_window;
    job.cancel = cancel_;
    transfer::TransferObserver observer;
    observer.on_progress = [&](std::uint64_t done) { meter_.advance(base + done); };
    try {
        transfer::fetch_file(platform_, job, observer);
    } catch (const transfer::TransferError& e) {
        if (e.kind() == transfer::TransferError::Kind::cancelled) throw Cancelled{};
        throw Failed{failure_of(e), {file.path, 0, e.status()}};
    }
}

void Job::place(const std::optional<RecordedMod>& result) {
    // The job's last look at the cancel flag. The executor is not given the flag, so a placement
    // once begun is not cut short by it.
    if (cancel_ != nullptr && cancel_->load()) throw Cancelled{};
    // Built again now: the disk decides which paths hold a previous file.
    const PlacementResult placed = result ? executor_.place(journal_now(*result))
                                          : executor_.place(build_placement_journal(id_, previous(), std::nullopt, {},
                                                                                    [this](const std::string& p) {
                                                                                        return executor_.exists(p);
                                                                                    }));
    // Any other outcome throws and leaves staging as it is, so the next try can reuse the
    // downloaded files.
    if (placed.outcome == PlacementResult::Outcome::new_set) {
        clear_staging();
        return;
    }
    throw Failed{placed.in_use ? InstallFailure::file_in_use : InstallFailure::write_failed, {placed.failed_path}};
}

// What an earlier try of this mod left in its staging folder (partial and
// staged files) goes once the mod is placed or removed.
void Job::clear_staging() noexcept {
    // By now the mod is placed or removed, so a failed cleanup must not turn that success into a
    // failure.
    try {
        for (const platform::FolderEntry& entry : platform_.list_folder(staging()))
            if (entry.kind == platform::FileKind::file)
                platform_.remove_file_or_link(core::join_path(staging(), entry.name));
        platform_.remove_empty_folder(staging());
    } catch (...) {
        // a leftover the next try of this mod deals with
    }
}

std::string title_of(const nlohmann::json& mod) {
    // contains() has to come before the lookup: reading a missing key from a const JSON object is
    // undefined in this library.
    if (mod.is_object() && mod.contains("title") && mod["title"].is_string()) return mod["title"].get<std::string>();
    return "Mod";
}

}  // namespace

// Cancels, failures and platform errors become an outcome; other exception types pass through to
// the caller. cancel may be null.
InstallOutcome run_install(platform::Platform& platform, const InstallSettings& settings, const InstallRequest& request,
                           const InstallProgressCallback& progress, const std::atomic<bool>* cancel,
                           const std::function<void(const PlacementStep&)>& on_step) {
    const std::string title = title_of(request.mod);
    InstallOutcome outcome;
    try {
        Job job(platform, settings, request, progress, cancel);
        // Set before run(), because completing an earlier placement is already part of it.
        job.executor().on_step = on_step;
        job.run();
        // A successful removal leaves the notice unset.
        if (request.action != InstallAction::remove) outcome.notice = ready_notice(title);
    } catch (const Cancelled&) {
        outcome.status = Status::cancelled;
    } catch (const Failed& f) {
        outcome.status = Status::failed;
        outcome.failure = f.failure;
        outcome.detail = f.detail;
        outcome.notice = failure_notice(title, f.failure, f.detail);
    } catch (const platform::PlatformError& e) {
        // The staging folder could not be made (a link in its place, refused).
        outcome.status = Status::failed;
        outcome.failure = InstallFailure::write_failed;
        outcome.detail.file = std::string(WORK_FOLDER) + "/staging";
        outcome.notice = failure_notice(title, *outcome.failure, outcome.detail);
    }
    return outcome;
}

std::optional<int> partial_download_percent(const platform::FileSystem& files, const std::string& mods_dir,
                                            const InstallManifest& manifest, const RecordedMod* recorded) {
    const std::string staging = core::join_path(mods_dir, with_backslashes(staging_folder(manifest.id)));
    std::uint64_t total = 0, held = 0;
    for (const InstallFile& file : manifest.files) {
        // Files the record already lists unchanged count neither as total nor as held, so the
        // percentage concerns what the update still needs.
        if (recorded_as_listed(recorded, file)) continue;
        total += file.size;
        held += std::min(file.size, transfer::partial_bytes(files, staging, partial_name(file.sha256)));
    }
    // Also keeps the division below from a zero total, as when the manifest has no files.
    if (held == 0 || total == 0) return std::nullopt;
    // Rounds down: 50 of 200 bytes gives 25, and 1 of 300 gives 0, which still differs from the
    // empty result for nothing held.
    return static_cast<int>(held * 100 / total);
}

}  // namespace velmora::mods
