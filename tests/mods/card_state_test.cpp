// The card's state from the list, its signature, the record and the disk,
// and every text of the work: buttons, tags, questions, boxes, the
// progress line and the table of failure reasons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/card_state.hpp"
#include "mods/install_texts.hpp"

namespace velmora::testing {
namespace {

using mods::CardState;
using mods::InstallFailure;
using mods::InstallNotice;
using mods::ListSignature;
using mods::ManifestRead;
using Action = CardState::Action;
using NoAction = CardState::NoAction;

// The signature verdict is handed to card_state ready-made, so nothing is verified with this key
// here; it marks a build that has a publisher key.
const std::string KEY = "IzfqlQcx19xicYI8DFYRr64TyoM5vmtLXm/b8P5w4aU=";

// Only the listed kind gets a manifest; the others keep an empty one, as there is no list to show.
// Without urls the single file stays listed but has an empty address, which the card must report
// as no_addresses.
ManifestRead read(ManifestRead::Kind kind, bool with_urls = true) {
    ManifestRead r;
    r.kind = kind;
    if (kind == ManifestRead::Kind::listed)
        r.manifest = {"kestrava", "v1.4.2", {{"K/a.pak", std::string(64, 'a'), 3, with_urls ? "https://x/a" : ""}}, nullptr};
    return r;
}

TEST(CardState, OffersWhatTheListTheRecordAndTheDiskAllow) {
    const ManifestRead listed = read(ManifestRead::Kind::listed);
    // A recorded file is path, size, digest, while the manifest's file above is path, digest,
    // size. Version, path, size and digest here equal those of the list, so the mod counts as
    // current.
    const mods::RecordedMod current{"kestrava", "v1.4.2", {{"K/a.pak", 3, std::string(64, 'a')}}};
    const mods::RecordedMod older{"kestrava", "v1.4.1", {{"K/a.pak", 3, std::string(64, 'b')}}};
    struct Case {
        const char* what;
        ManifestRead manifest;
        ListSignature signature;
        std::string keys;
        // Not owned, and null when the mod has no install record. The rows point at the two
        // records above, which outlive the table.
        const mods::RecordedMod* recorded;
        // Has weight only together with a record: both rows with a record but no files on disk
        // offer a fresh install and no removal.
        bool on_disk;
        // Percentage of a cut transfer, or empty when none waits.
        std::optional<int> partial;
        Action action;
        NoAction why_not;
        std::string label, tag;
        bool remove;
        std::string partial_note;
        // False only in rows with a key: for a list whose signature fails, and for a mod without
        // an id. In a build without a key the list is used even when unsigned.
        bool check_uses_list;
    };
    // The rows fix an order of precedence. What is wrong with the list comes first: no id, no
    // files, broken rules, no addresses, no trust. Only then do record and disk choose between
    // install, update and installed. Trust depends on the build: the same unsigned list is refused
    // with a key and offers an install without one. A refused list does not block removal, so an
    // installed mod can still be taken off. The 42 percent shows while an install is offered but
    // not once the mod is current.
    const std::vector<Case> cases = {
        {"no id", read(ManifestRead::Kind::no_id), ListSignature::unsigned_list, "", nullptr, false, {},
         Action::none, NoAction::no_id, "", "", false, "", true},
        {"no id, a build with a key", read(ManifestRead::Kind::no_id), ListSignature::valid, KEY, nullptr, false, {},
         Action::none, NoAction::no_id, "", "", false, "", false},
        {"no files", read(ManifestRead::Kind::no_list), ListSignature::unsigned_list, "", nullptr, false, {},
         Action::none, NoAction::no_list, "", "", false, "", true},
        {"a list the rules refuse", read(ManifestRead::Kind::invalid), ListSignature::unsigned_list, "", nullptr,
         false, {}, Action::none, NoAction::invalid_list, "", "", false, "", true},
        {"no addresses", read(ManifestRead::Kind::listed, false), ListSignature::valid, KEY, nullptr, false, {},
         Action::none, NoAction::no_addresses, "", "", false, "", true},
        {"unsigned, a build with a key", listed, ListSignature::unsigned_list, KEY, nullptr, false, {},
         Action::none, NoAction::untrusted_list, "", "", false, "", false},
        {"changed after signing, installed", listed, ListSignature::mismatch, KEY, &current, true, {},
         Action::none, NoAction::untrusted_list, "", "", true, "", false},
        {"signed, a build with a key", listed, ListSignature::valid, KEY, nullptr, false, {},
         Action::install, NoAction::none, "⬇️  Kur", "", false, "", true},
        {"unsigned, a build without a key", listed, ListSignature::unsigned_list, "", nullptr, false, {},
         Action::install, NoAction::none, "⬇️  Kur", "", false, "", true},
        {"a cut transfer waits", listed, ListSignature::valid, KEY, nullptr, false, 42,
         Action::install, NoAction::none, "⬇️  Kur", "", false, "Yarım kalan indirme: %42", true},
        {"installed and current", listed, ListSignature::valid, KEY, &current, true, 42,
         Action::installed, NoAction::none, "", "", true, "", true},
        {"installed at an older version", listed, ListSignature::valid, KEY, &older, true, {},
         Action::update, NoAction::none, "🔄  Güncelle", "Sürüm: v1.4.1 → v1.4.2", true, "", true},
        {"recorded but not on disk", listed, ListSignature::valid, KEY, &older, false, {},
         Action::install, NoAction::none, "⬇️  Kur", "", false, "", true},
        {"recorded current but not on disk", listed, ListSignature::valid, KEY, &current, false, {},
         Action::install, NoAction::none, "⬇️  Kur", "", false, "", true},
    };
    for (const Case& c : cases) {
        // The six inputs are passed together, and the result is compared field by field with
        // EXPECT, so a broken rule shows everything it changed in that row.
        const CardState state = mods::card_state({c.manifest, c.signature, c.keys, c.recorded, c.on_disk, c.partial});
        EXPECT_EQ(state.action, c.action) << c.what;
        EXPECT_EQ(state.why_not, c.why_not) << c.what;
        EXPECT_EQ(state.action_label, c.label) << c.what;
        EXPECT_EQ(state.version_tag, c.tag) << c.what;
        EXPECT_EQ(state.offers_remove, c.remove) << c.what;
        EXPECT_EQ(state.partial_note, c.partial_note) << c.what;
        EXPECT_EQ(state.check_uses_list, c.check_uses_list) << c.what;
    }
}

TEST(InstallTexts, AreTheExactWords) {
    // Spelled as UTF-8 bytes so that invisible parts are checked too: EF B8 8F is the variation
    // selector after the arrow, and an editor could drop it without a visible change.
    EXPECT_STREQ(mods::INSTALL_BUTTON_TEXT, "\xE2\xAC\x87\xEF\xB8\x8F  Kur");
    EXPECT_STREQ(mods::UPDATE_BUTTON_TEXT, "\xF0\x9F\x94\x84  G\xC3\xBC" "ncelle");
    EXPECT_STREQ(mods::REMOVE_BUTTON_TEXT, "\xF0\x9F\x97\x91\xEF\xB8\x8F  Kald\xC4\xB1r");
    EXPECT_STREQ(mods::CANCEL_BUTTON_TEXT, "\xE2\x9C\x96  \xC4\xB0ptal");

    // Brackets, quotes, a tilde and a Turkish letter must reach the box unchanged. The title is
    // plain text, so nothing in it may be escaped, expanded or run.
    const std::string title = "Kestrava [exec rm -rf ~] 'Gece' Trafiği";
    EXPECT_EQ(mods::repair_question(3),
              (InstallNotice{InstallNotice::Box::question, "Dosya Onarımı",
                             "Bozuk ya da eksik 3 dosya yeniden indirilsin mi?"}));
    EXPECT_EQ(mods::remove_question(title, 12),
              (InstallNotice{InstallNotice::Box::question, "Modu Kaldır",
                             "'" + title + "' kaldırılsın mı? Bu modun 12 dosyası silinir."}));
    EXPECT_EQ(mods::ready_notice(title),
              (InstallNotice{InstallNotice::Box::information, "Kurulum Tamamlandı", "'" + title + "' hazır."}));
    // No detail is passed here; the reason for a dropped connection names no file, size or status,
    // so it reads the same without one.
    EXPECT_EQ(mods::failure_notice(title, InstallFailure::connection_dropped),
              (InstallNotice{InstallNotice::Box::error, "Kurulum Hatası",
                             "'" + title + "' kurulamadı: Bağlantı koptu; yeniden denediğinizde indirme kaldığı "
                                           "yerden sürer."}));
    EXPECT_EQ(mods::partial_download_text(37), "Yarım kalan indirme: %37");
    // Values above 100 are capped, so a partial file larger than expected never shows as 140
    // percent.
    EXPECT_EQ(mods::partial_download_text(140), "Yarım kalan indirme: %100");
}

TEST(InstallTexts, TheProgressLine) {
    // Binary megabytes: sizes and speeds go in as bytes and are divided by 1048576 for display.
    constexpr std::uint64_t MB = 1048576;
    struct Case {
        std::uint64_t done, total;
        double speed;
        // Seconds left; signed, because the last row passes -1.
        std::int64_t eta;
        std::string text;
    };
    // Seconds are shown up to 59, then minutes rounded up, then hours with the remaining minutes
    // rounded up. So 60 gives 1 dk and 61 gives 2 dk; 5000 is 3600 plus 1400, and 1400 / 60 is
    // 23.3, shown as 1 sa 24 dk. A dash replaces the time when the total is 0, or when more is
    // done than the total and the estimate is negative. Zero seconds alone does not cause it: the
    // first row has a known total and shows ~0 sn.
    const std::vector<Case> cases = {
        {0, 200 * MB, 0, 0, "0.0 / 200.0 MB • 0.0 MB/s • ~0 sn"},
        {100 * MB + MB / 2, 200 * MB, 12.34 * MB, 8, "100.5 / 200.0 MB • 12.3 MB/s • ~8 sn"},
        {MB, 512 * MB, 1.0 * MB, 59, "1.0 / 512.0 MB • 1.0 MB/s • ~59 sn"},
        {MB, 512 * MB, 1.0 * MB, 60, "1.0 / 512.0 MB • 1.0 MB/s • ~1 dk"},
        {MB, 512 * MB, 0.1 * MB, 61, "1.0 / 512.0 MB • 0.1 MB/s • ~2 dk"},
        {MB, 5120 * MB, 0.1 * MB, 3600, "1.0 / 5120.0 MB • 0.1 MB/s • ~1 sa 0 dk"},
        {MB, 5120 * MB, 0.1 * MB, 5000, "1.0 / 5120.0 MB • 0.1 MB/s • ~1 sa 24 dk"},
        {3 * MB, 0, 1.0 * MB, 0, "3.0 / 0.0 MB • 1.0 MB/s • —"},
        {3 * MB, 2 * MB, 1.0 * MB, -1, "3.0 / 2.0 MB • 1.0 MB/s • —"},
    };
    for (const Case& c : cases) EXPECT_EQ(mods::progress_text(c.done, c.total, c.speed, c.eta), c.text) << c.text;
}

TEST(InstallTexts, EveryFailureHasItsShortReason) {
    // One detail serves the whole table, and each reason takes only the part it needs. The size is
    // 512 * 1048576 + 1 bytes, so the space message must round up to 513 MB; rounding down would
    // ask for less than is needed. The path has a blank, an exclamation mark and a Turkish letter,
    // which must come through unchanged.
    const mods::FailureDetail detail{"Kestrava/Alt Klasör!/şehir.pak", 536870913, 403};
    const std::vector<std::pair<InstallFailure, std::string>> table = {
        {InstallFailure::no_space, "Diskte yeterli boş alan yok; 513 MB gerekiyor."},
        {InstallFailure::file_in_use,
         "'Kestrava/Alt Klasör!/şehir.pak' başka bir program tarafından kullanılıyor; oyunu kapatıp yeniden deneyin."},
        {InstallFailure::file_failed_check,
         "'Kestrava/Alt Klasör!/şehir.pak' indirildi ama doğrulanamadı (boyutu ya da SHA-256 özeti tutmuyor)."},
        {InstallFailure::server_refused, "Sunucu dosyayı vermedi (HTTP 403)."},
        {InstallFailure::connection_dropped, "Bağlantı koptu; yeniden denediğinizde indirme kaldığı yerden sürer."},
        {InstallFailure::unsafe_list,
         "Dosya listesi kurallara uymuyor: mod klasörünün dışına çıkan ya da geçersiz bir yol var."},
        {InstallFailure::other_mods_file, "'Kestrava/Alt Klasör!/şehir.pak' başka bir kurulu moda ait."},
        {InstallFailure::signed_for_other_version, "Dosya listesi başka bir sürüm için imzalanmış."},
        {InstallFailure::changed_after_signing, "Dosya listesi imzalandıktan sonra değiştirilmiş."},
        {InstallFailure::unsigned_list, "Dosya listesi yayıncı tarafından imzalanmamış."},
        {InstallFailure::malformed_signature, "Dosya listesinin imzası okunamadı."},
        {InstallFailure::write_failed, "'Kestrava/Alt Klasör!/şehir.pak' diske yazılamadı."},
    };
    // The reason is also the failure message, so a wrong entry can be found without counting rows.
    for (const auto& [failure, reason] : table) EXPECT_EQ(mods::failure_reason(failure, detail), reason) << reason;

    // An empty result means there is nothing to report. The other four verdicts each map to a
    // failure of their own, so the user can tell a list signed for another version from one
    // changed after signing.
    EXPECT_EQ(mods::signature_failure(ListSignature::valid), std::nullopt);
    EXPECT_EQ(mods::signature_failure(ListSignature::unsigned_list), InstallFailure::unsigned_list);
    EXPECT_EQ(mods::signature_failure(ListSignature::malformed), InstallFailure::malformed_signature);
    EXPECT_EQ(mods::signature_failure(ListSignature::other_version), InstallFailure::signed_for_other_version);
    EXPECT_EQ(mods::signature_failure(ListSignature::mismatch), InstallFailure::changed_after_signing);
}

}  // namespace
}  // namespace velmora::testing
