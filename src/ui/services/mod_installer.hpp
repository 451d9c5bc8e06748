// The window's side of installing mods: one mods::InstallService for the
// mods folder in use, what each mod's card offers, and the install work
// under way per mod id, which outlives the cards and the library list (a
// card scrolled away, or the library left and opened again, shows the work
// still running when it is drawn again).
//
// The service is started for the mods folder in use the first time it is
// needed (at start when a folder is known) and started anew for the new
// folder when the game folder changes; a request already queued on the old
// one finishes against the folder it was made for. Its worker's callbacks
// are handed to the interface thread through the window's Background, in
// the installer's own round: nothing arrives once the installer is gone.
//
// Everything here runs on the interface thread. Cards listen for changes of
// a mod's work and of the disk (a finished request, a recovered placement)
// and read their state again when told; they are told from the event loop,
// shortly after the change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mods/card_state.hpp"
#include "ui/tk/background.hpp"
#include "ui/tk/dialogs.hpp"

// The service's header is left to the source file: Tk's X11 headers define
// `Status`, which the outcome of an install names.
namespace velmora::mods {
class InstallService;
struct InstallProgress;
struct InstallOutcome;
struct RecoveredPlacement;
}  // namespace velmora::mods

namespace velmora::ui {

// What a card asks of the installer (mods::InstallAction).
enum class ModWork { install, update, repair, remove };

// "⏳  Sırada bekliyor…": a request waits for the one before it.
inline constexpr const char* INSTALL_QUEUED_TEXT = "⏳  Sırada bekliyor…";

struct ModInstallerSetup {
    platform::Platform& platform;
    tk::Dialogs& dialogs;
    core::DiagnosticSink& out;
    Background background;
    std::string dialog_parent;
    std::string record_path;     // installed_mods.json beside the settings file
    std::string api_base_url;    // resolves addresses that are paths
    std::string publisher_keys;  // the build's keys; empty: lists are used unsigned
};

// A mod as its card shows it.
struct ModOffer {
    mods::ManifestRead manifest;
    mods::ListSignature signature = mods::ListSignature::unsigned_list;
    mods::CardState card;
    std::optional<mods::RecordedMod> recorded;  // when on disk
};

class ModInstaller {
public:
    // The work of one mod: queued, or running with its progress.
    struct Work {
        bool running = false;
        double fraction = 0;  // 0..1
        std::string text;     // the progress line, or INSTALL_QUEUED_TEXT
        std::uint64_t serial = 0;  // which request: a late report of an earlier one is dropped
    };
    using Listener = std::function<void(const std::string& id)>;  // "" for every mod

    explicit ModInstaller(ModInstallerSetup setup);

    // Starts the service (and its recovery of cut placements) for `mods_dir`
    // unless it runs for that folder already.
    void use_mods_dir(const std::string& mods_dir);

    // What `mod`'s card offers against `mods_dir`: no install action without
    // a mods folder.
    ModOffer offer(const nlohmann::json& mod, const std::string& mods_dir) const;
    // The next offers read the record and the disk afresh (a new library
    // reply is drawn: the player may have changed the mods folder meanwhile).
    void look_again();

    // Queues the request; its end is told in the outcome's box (none for a
    // cancel or a removal). False when the service refuses it (no valid id,
    // or the mod is busy) or there is no mods folder.
    // `mod` holds the record's install members; `repair_paths` the listed
    // paths a repair fetches again.
    bool submit(const std::string& mods_dir, ModWork work, const nlohmann::json& mod,
                std::vector<std::string> repair_paths = {});
    void cancel(const std::string& id);
    // The mod's work under way; nothing when idle.
    const Work* work(const std::string& id) const;

    int listen(Listener listener);
    void unlisten(int token);

    // Cancels every request and lets the service's worker end: the window
    // is closing. Nothing is taken after it.
    void close();

    // The service in use (tests pause its placements).
    const std::shared_ptr<mods::InstallService>& service() const { return service_; }

private:
    void progress(const std::string& id, std::uint64_t serial, const mods::InstallProgress& shown);
    void finished(const std::string& id, std::uint64_t serial, const mods::InstallOutcome& outcome);
    void recovered(const std::vector<mods::RecoveredPlacement>& placements);
    void notify(const std::string& id);
    void tell(const std::string& id);
    // The install record as the file holds it, read once until a request
    // ends or a placement is recovered (only the service writes it).
    const mods::InstallRecord& record() const;
    // Whether the recorded files of `mod` are on disk in `mods_dir`, found
    // once per reading of the record: a card built again on scrolling does
    // not open a mod's files again.
    bool recorded_on_disk(const mods::RecordedMod& mod, const std::string& mods_dir) const;

    ModInstallerSetup setup_;
    std::shared_ptr<mods::InstallService> service_;
    std::string service_dir_;
    bool closed_ = false;
    mutable std::optional<mods::InstallRecord> record_;
    mutable std::map<std::pair<std::string, std::string>, bool> on_disk_;  // by mod id and mods folder
    std::map<std::string, Work> work_;
    std::map<int, Listener> listeners_;
    int next_token_ = 0;
    std::uint64_t next_serial_ = 0;
    // The service's callbacks come back in this round; it ends with the installer.
    Liveness lifetime_;
};

}  // namespace velmora::ui
