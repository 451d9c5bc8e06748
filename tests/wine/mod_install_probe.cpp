// The mod installer on the real Windows platform, for Wine (step "mods" of
// scripts/windows/test-wine.sh), against the Linux demo backend on loopback:
// in a game folder whose path has blanks, Turkish letters and '!', it
//   install   installs a mod of the demo library; the file check passes;
//   repair    damages one file, which the check finds and a repair of that
//             file alone mends;
//   update    puts another set of files in place of the first (the demo
//             serves one version of each mod: the new set is another mod's
//             files under this mod's id and a new version, unsigned);
//   in use    holds a file of the mod open without sharing and asks for an
//             update: it fails naming the file, and the previous set is whole;
//   remove    removes the mod: its files go, the player's own file stays;
// and prints one line per step, "ok {step}" or "FAULT {step}: {what}",
// then "faults {n}". Ends with status 0 when every step passed.
//   mod_install_probe BASE-URL LIBRARY-JSON WORK-FOLDER
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/game/mod_file_check.hpp"
#include "mods/install_job.hpp"
#include "platform/platform.hpp"

// After the project's headers: its names must not meet the system's macros.
#include <windows.h>

namespace {

using namespace velmora;
using nlohmann::json;

int faults = 0;

void verdict(const char* step, bool ok, const std::string& what = {}) {
    if (ok) {
        std::printf("ok %s\n", step);
    } else {
        std::printf("FAULT %s: %s\n", step, what.c_str());
        ++faults;
    }
    std::fflush(stdout);
}

std::string outcome_text(const mods::InstallOutcome& outcome) {
    if (outcome.status == mods::InstallOutcome::Status::done) return "done";
    if (outcome.status == mods::InstallOutcome::Status::cancelled) return "cancelled";
    return "failed: " + (outcome.notice ? outcome.notice->message : std::string("(no notice)")) + " [" +
           outcome.detail.file + "]";
}

std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

struct Probe {
    std::unique_ptr<platform::Platform> os = platform::make_native_platform();
    mods::InstallSettings settings;
    json mod;    // the installed mod's record
    json other;  // the record whose files make the update

    mods::InstallOutcome run(mods::InstallAction action, const json& record, std::vector<std::string> paths = {}) {
        return mods::run_install(*os, settings, {action, record, std::move(paths)});
    }
    launcher::ModCheckResult check(const json& record) {
        return launcher::check_mod_files(*os, settings.paths.mods_dir, record);
    }
    std::string path_of(const json& file) const {
        std::string relative = file.at("path").get<std::string>();
        for (char& c : relative)
            if (c == '/') c = '\\';
        return settings.paths.mods_dir + "\\" + relative;
    }

    void install() {
        const mods::InstallOutcome outcome = run(mods::InstallAction::install, mod);
        const auto checked = check(mod);
        verdict("install", outcome.status == mods::InstallOutcome::Status::done &&
                               checked.kind == launcher::ModCheckResult::Kind::verified,
                outcome_text(outcome));
    }
    void repair() {
        const std::string damaged = path_of(mod.at("files").at(0));
        std::string bytes = os->read_file(damaged, 1u << 30);
        bytes[bytes.size() / 2] ^= 0x55;
        os->replace_file_atomically(damaged, bytes);
        const auto found = check(mod);
        if (found.bad_files.size() != 1) return verdict("repair", false, "the check found no damaged file");
        const mods::InstallOutcome outcome = run(mods::InstallAction::repair, mod, found.bad_files);
        verdict("repair",
                outcome.status == mods::InstallOutcome::Status::done &&
                    check(mod).kind == launcher::ModCheckResult::Kind::verified,
                outcome_text(outcome));
    }
    json update_record() const {
        json next = other;
        next["id"] = mod.at("id");
        next["version"] = "v9.0.0";
        next.erase("files_signature");
        return next;
    }
    void held_open() {
        const std::string held = path_of(mod.at("files").at(0));
        HANDLE handle = CreateFileW(wide(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return verdict("in use", false, "cannot hold " + held);
        const mods::InstallOutcome outcome = run(mods::InstallAction::update, update_record());
        CloseHandle(handle);
        const bool whole = check(mod).kind == launcher::ModCheckResult::Kind::verified;
        verdict("in use",
                outcome.status == mods::InstallOutcome::Status::failed &&
                    outcome.failure == mods::InstallFailure::file_in_use && whole,
                outcome_text(outcome) + (whole ? "" : "; the previous set is not whole"));
    }
    void update() {
        const json next = update_record();
        const mods::InstallOutcome outcome = run(mods::InstallAction::update, next);
        bool gone = true;
        for (const json& file : mod.at("files")) gone = gone && !os->exists(path_of(file));
        verdict("update",
                outcome.status == mods::InstallOutcome::Status::done &&
                    check(next).kind == launcher::ModCheckResult::Kind::verified && gone,
                outcome_text(outcome) + (gone ? "" : "; a file of the former set stayed"));
        mod = next;
    }
    void remove() {
        const std::string own = settings.paths.mods_dir + "\\Benim Modum!\\kendi.pak";
        os->create_folders(settings.paths.mods_dir + "\\Benim Modum!");
        os->replace_file_atomically(own, "oyuncunun kendi dosyası");
        const mods::InstallOutcome outcome = run(mods::InstallAction::remove, mod);
        bool gone = true;
        for (const json& file : mod.at("files")) gone = gone && !os->exists(path_of(file));
        verdict("remove", outcome.status == mods::InstallOutcome::Status::done && gone && os->exists(own),
                outcome_text(outcome));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mod_install_probe BASE-URL LIBRARY-JSON WORK-FOLDER\n");
        return 2;
    }
    Probe probe;
    const std::string work = argv[3];
    const json library = json::parse(probe.os->read_file(argv[2], 1u << 24)).at("library");
    for (const json& record : library) {
        if (record.value("id", "") == "kestrava-sahil-hatti") probe.mod = record;
        if (record.value("id", "") == "kestrava-gece-trafigi") probe.other = record;
    }
    if (probe.mod.is_null() || probe.other.is_null()) {
        std::printf("FAULT setup: the demo library lacks its mods\nfaults 1\n");
        return 1;
    }
    const std::string game = work + "\\Oyunlar! Kütüphane\\The Bus";
    probe.settings.paths = {game + "\\TheBus\\Content\\Paks\\~mods", work + "\\Ayarlar\\installed_mods.json"};
    probe.os->create_folders(probe.settings.paths.mods_dir);
    probe.os->create_folders(work + "\\Ayarlar");
    probe.settings.api_base_url = argv[1];
    probe.settings.retry = {std::chrono::milliseconds(1500), std::chrono::milliseconds(250)};

    probe.install();
    probe.repair();
    probe.held_open();
    probe.update();
    probe.remove();
    std::printf("faults %d\n", faults);
    return faults == 0 ? 0 : 1;
}
