// The words of installing, updating, repairing and removing a mod: the
// card's buttons and tags, the questions, the boxes, the progress line, and
// the short Turkish reason a failure is told with. Every text the user sees
// of this work is written here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mods/list_signature.hpp"

namespace velmora::mods {

inline constexpr const char* INSTALL_BUTTON_TEXT = "⬇️  Kur";
inline constexpr const char* UPDATE_BUTTON_TEXT = "🔄  Güncelle";
inline constexpr const char* REMOVE_BUTTON_TEXT = "🗑️  Kaldır";
inline constexpr const char* CANCEL_BUTTON_TEXT = "✖  İptal";

// "Sürüm: {recorded} → {offered}": the version tag of a mod whose recorded
// version is not the library's.
std::string update_version_tag(const std::string& recorded, const std::string& offered);

// "Yarım kalan indirme: %{p}": a cut transfer waits for the next press;
// `percent` of its bytes are there (clamped to 0..100).
std::string partial_download_text(int percent);

// "{done} / {total} MB • {speed} MB/s • {eta}": megabytes (MiB) with one
// decimal and a point; the time left as "~{s} sn" under a minute, "~{m} dk"
// under an hour (minutes rounded up), "~{h} sa {m} dk" beyond, and "—" when
// it is not known (nothing announced, or a negative estimate).
std::string progress_text(std::uint64_t done, std::uint64_t total, double speed, std::int64_t eta_sec);

// A box or a question, as tk::Dialogs shows it.
struct InstallNotice {
    enum class Box { information, warning, error, question };
    Box box = Box::information;
    std::string title;
    std::string message;
    bool operator==(const InstallNotice&) const = default;
};

// "Bozuk ya da eksik {n} dosya yeniden indirilsin mi?" (yes/no), after the
// file check found `n` files missing or different.
InstallNotice repair_question(std::size_t files);
// "'{title}' kaldırılsın mı? Bu modun {n} dosyası silinir." (yes/no).
InstallNotice remove_question(const std::string& title, std::size_t files);
// "'{title}' hazır." (information).
InstallNotice ready_notice(const std::string& title);

// Why an install, update or repair stopped.
enum class InstallFailure {
    no_space,                  // the mods folder's volume lacks `bytes`
    file_in_use,               // `file` stayed held open through the retries
    file_failed_check,         // `file` arrived with another size or digest
    server_refused,            // the server answered `status`
    connection_dropped,        // the transfer was cut; the next press resumes it
    unsafe_list,               // a path or entry that breaks the list's rules
    other_mods_file,           // `file` belongs to another installed mod
    signed_for_other_version,  // the signature fits the list under another version
    changed_after_signing,     // the signature does not fit the list
    unsigned_list,             // no signature, and the build carries a key
    malformed_signature,       // the signature cannot be read
    write_failed,              // `file` could not be written or moved on the disk (refused, not in use)
};

struct FailureDetail {
    std::string file;         // a "/" path beneath the mods folder
    std::uint64_t bytes = 0;  // no_space: the bytes needed
    long status = 0;          // server_refused: the HTTP status
};

// The short sentence after "kurulamadı: ".
std::string failure_reason(InstallFailure failure, const FailureDetail& detail = {});
// "'{title}' kurulamadı: {reason}" (error).
InstallNotice failure_notice(const std::string& title, InstallFailure failure, const FailureDetail& detail = {});

// The failure a list that is not trusted stands for under a build with a
// key; nothing for a valid signature.
std::optional<InstallFailure> signature_failure(ListSignature signature);

}  // namespace velmora::mods
