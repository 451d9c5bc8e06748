/*
 * Connects the cards to the install service of the folder in use. An offer combines a mod's
 * manifest, the cached install record, the files on disk and the list signature into a card state.
 * A submitted request gets a serial number and an entry in the work map; the service's reports are
 * posted to the interface thread, where they update or remove that entry, drop the cached record
 * when the disk may have changed, and tell the listeners. The record and the disk results are
 * cached together, and reading the record again clears both.
 */
#include "ui/services/mod_installer.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/diagnostic_line.hpp"
#include "core/settings_file.hpp"
#include "mods/install_service.hpp"
#include "mods/install_texts.hpp"
#include "mods/list_signature.hpp"

namespace velmora::ui {
namespace {

using nlohmann::json;

// Turns "a/b.scs" into "a\b.scs", the form in which recorded paths are handed to the platform
// here.
std::string backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

const char* outcome_name(mods::PlacementResult::Outcome outcome) {
    using Outcome = mods::PlacementResult::Outcome;
    switch (outcome) {
        case Outcome::new_set: return "finished";
        case Outcome::previous_set: return "rolled back";
        case Outcome::damaged: return "damaged";
        case Outcome::interrupted: return "still interrupted";
    }
    // Reached only by a value outside the enumeration; the switch has no default case.
    return "unknown";
}

void show_install_notice(tk::Dialogs& dialogs, const mods::InstallNotice& notice, const std::string& parent) {
    switch (notice.box) {
        case mods::InstallNotice::Box::information: dialogs.show_info(notice.title, notice.message, parent); break;
        case mods::InstallNotice::Box::warning: dialogs.show_warning(notice.title, notice.message, parent); break;
        case mods::InstallNotice::Box::error: dialogs.show_error(notice.title, notice.message, parent); break;
        case mods::InstallNotice::Box::question: dialogs.ask_yes_no(notice.title, notice.message, parent); break;
    }
}

// An entry that is not an object, has no id or has an id that is not a string gives "", which
// submit() refuses.
std::string mod_id(const json& mod) {
    const auto id = mod.is_object() ? mod.find("id") : mod.end();
    return id != mod.end() && id->is_string() ? id->get<std::string>() : std::string();
}

mods::InstallAction install_action(ModWork work) {
    switch (work) {
        case ModWork::install: return mods::InstallAction::install;
        case ModWork::update: return mods::InstallAction::update;
        case ModWork::repair: return mods::InstallAction::repair;
        case ModWork::remove: return mods::InstallAction::remove;
    }
    return mods::InstallAction::install;
}

}  // namespace

ModInstaller::ModInstaller(ModInstallerSetup setup) : setup_(std::move(setup)) {}

void ModInstaller::use_mods_dir(const std::string& mods_dir) {
    // Calling this again for the same folder keeps the running service and its queue, so submit()
    // can call it before each request.
    if (closed_ || mods_dir.empty() || (service_ && service_dir_ == mods_dir)) return;
    // The one for the former folder runs what it was given, then ends; the
    // new one begins after it.
    std::shared_ptr<mods::InstallService> former = std::move(service_);
    if (former) former->close();
    mods::InstallSettings settings;
    settings.paths = {mods_dir, setup_.record_path};
    settings.api_base_url = setup_.api_base_url;
    settings.publisher_keys = setup_.publisher_keys;
    service_dir_ = mods_dir;
    record_.reset();
    // The callback carries copies of the background and the round, and touches the installer only
    // inside the delivered function, which is skipped once the round has ended. The placements are
    // copied too, as that function runs later.
    service_ = mods::InstallService::start(
        setup_.platform, std::move(settings),
        [background = setup_.background, round = lifetime_.current(),
         this](const std::vector<mods::RecoveredPlacement>& placements) {
            background.deliver(round, [this, placements] { recovered(placements); });
        },
        std::move(former));
}

const mods::InstallRecord& ModInstaller::record() const {
    if (record_) return *record_;
    // An empty record is put in place before the read, so a missing or unreadable file is cached
    // as "nothing installed" and not tried again until the record is reset.
    record_.emplace();
    // Disk results belong to one reading of the record. A caller must therefore fetch the record
    // before it asks recorded_on_disk(), as offer() does.
    on_disk_.clear();
    try {
        if (setup_.platform.file_kind(setup_.record_path) == platform::FileKind::file)
            *record_ =
                mods::read_install_record(setup_.platform.read_file(setup_.record_path, core::MAX_SETTINGS_FILE_BYTES));
    } catch (const std::exception&) {
        // unreadable: nothing counts as installed
    }
    return *record_;
}

void ModInstaller::look_again() { record_.reset(); }  // reading it again forgets what the disk showed

// The check asks for the size of a recorded file; one that cannot be opened beneath the folder
// counts as having no size. The answer, yes or no, is kept per mod and folder.
bool ModInstaller::recorded_on_disk(const mods::RecordedMod& mod, const std::string& mods_dir) const {
    const auto key = std::make_pair(mod.id, mods_dir);
    if (const auto found = on_disk_.find(key); found != on_disk_.end()) return found->second;
    const bool on_disk = mods::is_installed_on_disk(mod, [&](const std::string& path) {
        try {
            return std::optional<std::uint64_t>(setup_.platform.open_file_beneath(mods_dir, backslashed(path))->size());
        } catch (const std::exception&) {
            return std::optional<std::uint64_t>();
        }
    });
    on_disk_.emplace(key, on_disk);
    return on_disk;
}

ModOffer ModInstaller::offer(const json& mod, const std::string& mods_dir) const {
    ModOffer offer;
    offer.manifest = mods::read_install_manifest(mod, setup_.api_base_url);
    const mods::InstallManifest& manifest = offer.manifest.manifest;
    const bool has_id = offer.manifest.kind != mods::ManifestRead::Kind::no_id;
    // This points into the cached record and holds only until the record is reset, which is why
    // the offer takes a copy further down.
    const mods::RecordedMod* recorded = has_id && !mods_dir.empty() ? record().find(mod_id(mod)) : nullptr;
    const bool on_disk = recorded && recorded_on_disk(*recorded, mods_dir);
    mods::CardInputs inputs{offer.manifest, mods::ListSignature::unsigned_list, setup_.publisher_keys, recorded,
                            on_disk, std::nullopt};
    if (offer.manifest.kind == mods::ManifestRead::Kind::listed) {
        std::vector<std::string> others;
        // The recorded version is passed to the signature check even when the mod's files are no
        // longer on disk.
        if (recorded) others.push_back(recorded->version);
        inputs.signature = mods::verify_file_list_signature(setup_.publisher_keys, manifest, others);
        if (!mods_dir.empty())
            inputs.partial_percent =
                mods::partial_download_percent(setup_.platform, mods_dir, manifest, on_disk ? recorded : nullptr);
    }
    offer.signature = inputs.signature;
    // The card is worked out from the complete inputs, so the signature and the partial percentage
    // have to be filled in before this.
    offer.card = mods::card_state(inputs);
    if (on_disk) offer.recorded = *recorded;
    if (mods_dir.empty()) {
        // Nowhere to install to: the card offers the check and the start only.
        offer.card.action = mods::CardState::Action::none;
        offer.card.action_label.clear();
        offer.card.offers_remove = false;
    }
    return offer;
}

bool ModInstaller::submit(const std::string& mods_dir, ModWork work, const json& mod,
                          std::vector<std::string> repair_paths) {
    const std::string id = mod_id(mod);
    if (closed_ || mods_dir.empty() || id.empty()) return false;
    use_mods_dir(mods_dir);
    // The serial is taken before the service sees the request because both callbacks carry it. A
    // refused request leaves a gap in the numbers, which does no harm: serials are only compared
    // for equality.
    const std::uint64_t serial = ++next_serial_;
    const Background& background = setup_.background;
    const Round round = lifetime_.current();
    mods::InstallCallbacks callbacks{
        [background, round, this, id, serial](const mods::InstallProgress& shown) {
            background.deliver(round, [this, id, serial, shown] { progress(id, serial, shown); });
        },
        [background, round, this, id, serial](const mods::InstallOutcome& outcome) {
            background.deliver(round, [this, id, serial, outcome] { finished(id, serial, outcome); });
        }};
    if (!service_->submit({install_action(work), mod, std::move(repair_paths)}, std::move(callbacks))) return false;
    // The entry is written after the service accepts, yet before a report can look for it: reports
    // are handled on the interface thread, which is still busy here.
    work_[id] = Work{false, 0, INSTALL_QUEUED_TEXT, serial};
    notify(id);
    return true;
}

void ModInstaller::cancel(const std::string& id) {
    if (!service_) return;
    // The state is read before cancelling, since afterwards it would no longer tell whether the
    // request had been waiting.
    const bool queued = service_->state(id) == mods::InstallService::State::queued;
    service_->cancel(id);
    // A queued request is over now; a running one reports when it stopped.
    if (queued && work_.erase(id) > 0) notify(id);
}

void ModInstaller::close() {
    // Set first, so that submit() and use_mods_dir() refuse from here on, even when no service was
    // ever started.
    closed_ = true;
    if (!service_) return;
    for (const auto& [id, work] : work_) service_->cancel(id);
    service_->close();
}

// The pointer leads into the work map and dangles once the entry is erased, so callers should look
// it up afresh and not keep it.
const ModInstaller::Work* ModInstaller::work(const std::string& id) const {
    const auto found = work_.find(id);
    return found == work_.end() ? nullptr : &found->second;
}

void ModInstaller::progress(const std::string& id, std::uint64_t serial, const mods::InstallProgress& shown) {
    const auto found = work_.find(id);
    // With request 5 under way, a late report of request 4 finds the entry but not its serial, and
    // is dropped.
    if (found == work_.end() || found->second.serial != serial) return;
    Work& work = found->second;
    work.running = true;
    // 30 of 120 gives 0.25; a total of zero gives 0 instead of a division by zero.
    work.fraction = shown.total == 0 ? 0 : static_cast<double>(shown.done) / static_cast<double>(shown.total);
    work.text = shown.text;
    notify(id);
}

void ModInstaller::finished(const std::string& id, std::uint64_t serial, const mods::InstallOutcome& outcome) {
    const auto found = work_.find(id);
    // Only the entry of this very request is removed. The steps below run for a late outcome as
    // well, because it too may have changed the disk.
    if (found != work_.end() && found->second.serial == serial) work_.erase(found);
    record_.reset();
    if (outcome.status == mods::InstallOutcome::Status::failed && outcome.notice)
        core::write_diagnostic_line(setup_.out, "Mod install error: ", id + ": " + outcome.notice->message);
    // The cards read the disk again before the box holds the window.
    notify(id);
    if (outcome.notice) show_install_notice(setup_.dialogs, *outcome.notice, setup_.dialog_parent);
}

void ModInstaller::recovered(const std::vector<mods::RecoveredPlacement>& placements) {
    for (const mods::RecoveredPlacement& placement : placements)
        core::write_diagnostic_line(setup_.out, "Mod placement recovered: ",
                                    placement.id + " " + outcome_name(placement.result.outcome));
    // Without placements nothing on disk has changed, so the cached record stays and no card is
    // told.
    if (placements.empty()) return;
    record_.reset();
    notify("");
}

int ModInstaller::listen(Listener listener) {
    // Tokens start at 1 and are not reused, so 0 can stand for "not listening".
    listeners_[++next_token_] = std::move(listener);
    return next_token_;
}

void ModInstaller::unlisten(int token) { listeners_.erase(token); }

void ModInstaller::notify(const std::string& id) {
    // Told from the event loop, never from inside a button's command: a card
    // destroys the buttons it no longer shows, the pressed one among them.
    setup_.background.deliver(lifetime_.current(), [this, id] { tell(id); });
}

void ModInstaller::tell(const std::string& id) {
    // A listener may add or drop listeners (a card built or destroyed).
    std::vector<int> tokens;
    // The tokens are collected first because changing the map would upset a loop over it. A
    // listener added during the round is not called in it; one dropped meanwhile is skipped.
    for (const auto& [token, listener] : listeners_) tokens.push_back(token);
    for (int token : tokens) {
        const auto found = listeners_.find(token);
        if (found == listeners_.end()) continue;
        // Called through a copy, since a listener that removes itself would otherwise destroy the
        // function being run.
        const Listener listener = found->second;
        listener(id);
    }
}

}  // namespace velmora::ui
