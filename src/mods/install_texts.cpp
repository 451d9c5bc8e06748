/*
 * Builds the Turkish texts and notices for installing, repairing and removing mods from plain
 * values. The functions keep no state and can be called in any order. progress_text() joins the
 * results of the two number helpers; failure_notice() wraps the sentence that failure_reason()
 * picks; signature_failure() turns a signature result into one of the failures that sentence can
 * explain.
 */
#include "mods/install_texts.hpp"

#include <algorithm>
#include <charconv>

namespace velmora::mods {
namespace {

constexpr double BYTES_PER_MB = 1048576.0;

// A number rounded to one decimal place, with a point whatever the locale.
std::string one_decimal(double value) {
    // 64 characters hold any 64-bit byte count in megabytes; a value too long for them makes
    // to_chars report an error, and 0.0 is shown. to_chars writes no closing zero, so the string
    // is built from the two ends.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (error != std::errc()) return "0.0";
    return std::string(buffer, end);
}

std::string eta_text(std::uint64_t total, std::int64_t eta_sec) {
    if (total == 0 || eta_sec < 0) return "—";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
    // joined to a temporary string once this is inlined into progress_text.
    std::string text = "~";
    if (eta_sec < 60) {
        text.append(std::to_string(eta_sec)).append(" sn");
        return text;
    }
    // Rounded up before the unit is chosen: 61 s gives 120 / 60 = 2, "~2 dk"; 3540 s is still "~59
    // dk", but 3541 s gives 3600 / 60 = 60 and falls through to "~1 sa 0 dk".
    const std::int64_t minutes = (eta_sec + 59) / 60;
    if (minutes < 60) {
        text.append(std::to_string(minutes)).append(" dk");
        return text;
    }
    text.append(std::to_string(minutes / 60)).append(" sa ").append(std::to_string(minutes % 60)).append(" dk");
    return text;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string update_version_tag(const std::string& recorded, const std::string& offered) {
    return "Sürüm: " + recorded + " → " + offered;
}

std::string partial_download_text(int percent) {
    return "Yarım kalan indirme: %" + std::to_string(std::clamp(percent, 0, 100));
}

std::string progress_text(std::uint64_t done, std::uint64_t total, double speed, std::int64_t eta_sec) {
    return one_decimal(static_cast<double>(done) / BYTES_PER_MB) + " / " +
           one_decimal(static_cast<double>(total) / BYTES_PER_MB) + " MB • " +
           one_decimal(std::max(speed, 0.0) / BYTES_PER_MB) + " MB/s • " + eta_text(total, eta_sec);
}

InstallNotice repair_question(std::size_t files) {
    return {InstallNotice::Box::question, "Dosya Onarımı",
            "Bozuk ya da eksik " + std::to_string(files) + " dosya yeniden indirilsin mi?"};
}

InstallNotice remove_question(const std::string& title, std::size_t files) {
    return {InstallNotice::Box::question, "Modu Kaldır",
            quoted(title) + " kaldırılsın mı? Bu modun " + std::to_string(files) + " dosyası silinir."};
}

InstallNotice ready_notice(const std::string& title) {
    return {InstallNotice::Box::information, "Kurulum Tamamlandı", quoted(title) + " hazır."};
}

// Each case reads at most one field of `detail`, so a caller needs to fill in only the one its
// failure uses: `bytes`, `status` or `file`.
std::string failure_reason(InstallFailure failure, const FailureDetail& detail) {
    switch (failure) {
        case InstallFailure::no_space:
            // Rounded up to whole megabytes, so that the figure does not fall below the need:
            // 1048577 bytes give 2 MB, 1 byte gives 1 MB.
            return "Diskte yeterli boş alan yok; " +
                   std::to_string((detail.bytes + 1048575) / 1048576) + " MB gerekiyor.";
        case InstallFailure::file_in_use:
            return quoted(detail.file) + " başka bir program tarafından kullanılıyor; oyunu kapatıp yeniden deneyin.";
        case InstallFailure::file_failed_check:
            return quoted(detail.file) + " indirildi ama doğrulanamadı (boyutu ya da SHA-256 özeti tutmuyor).";
        case InstallFailure::server_refused:
            return "Sunucu dosyayı vermedi (HTTP " + std::to_string(detail.status) + ").";
        case InstallFailure::connection_dropped:
            return "Bağlantı koptu; yeniden denediğinizde indirme kaldığı yerden sürer.";
        case InstallFailure::unsafe_list:
            return "Dosya listesi kurallara uymuyor: mod klasörünün dışına çıkan ya da geçersiz bir yol var.";
        case InstallFailure::other_mods_file:
            return quoted(detail.file) + " başka bir kurulu moda ait.";
        case InstallFailure::signed_for_other_version:
            return "Dosya listesi başka bir sürüm için imzalanmış.";
        case InstallFailure::changed_after_signing:
            return "Dosya listesi imzalandıktan sonra değiştirilmiş.";
        case InstallFailure::unsigned_list:
            return "Dosya listesi yayıncı tarafından imzalanmamış.";
        case InstallFailure::malformed_signature:
            return "Dosya listesinin imzası okunamadı.";
        case InstallFailure::write_failed:
            return quoted(detail.file) + " diske yazılamadı.";
    }
    // Reached only by a value outside the enum. With no default above, a compiler can warn about
    // an enumerator that has no sentence.
    return "Bilinmeyen hata.";
}

InstallNotice failure_notice(const std::string& title, InstallFailure failure, const FailureDetail& detail) {
    return {InstallNotice::Box::error, "Kurulum Hatası", quoted(title) + " kurulamadı: " + failure_reason(failure, detail)};
}

std::optional<InstallFailure> signature_failure(ListSignature signature) {
    switch (signature) {
        case ListSignature::valid: return std::nullopt;
        case ListSignature::unsigned_list: return InstallFailure::unsigned_list;
        case ListSignature::malformed: return InstallFailure::malformed_signature;
        case ListSignature::other_version: return InstallFailure::signed_for_other_version;
        case ListSignature::mismatch: return InstallFailure::changed_after_signing;
    }
    // A value outside the enum still counts as a failure, so it cannot pass for a valid signature.
    return InstallFailure::changed_after_signing;
}

}  // namespace velmora::mods
