/*
 * Checks a mod's installed files against the list in its JSON record and words the result for the
 * user. read_file_list turns the record into a FileList or rejects it as a whole. check_mod_files
 * then works in two passes, first the sizes on disk and then the digests, which share one `bad`
 * flag per listed file. A flag once set stays set and spares that file further reading.
 * mod_check_notice turns the final result into the message.
 */
#include "launcher/game/mod_file_check.hpp"

#include <algorithm>
#include <memory>

#include "core/ascii_case.hpp"
#include "core/relative_path.hpp"
#include "core/windows_path.hpp"
#include "transfer/streamed_digest.hpp"

namespace velmora::launcher {
namespace {

using nlohmann::json;

constexpr std::size_t MAX_NAMED_FILES = 5;

// Accepts both letter cases; read_file_list lowers the digest afterwards.
bool is_hex_digest(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Reads a size: a whole number of at least 0. Null counts as no size.
bool read_size(const json& value, std::optional<std::uint64_t>& size) {
    // `size` stays without a value, so measure compares nothing for this file.
    if (value.is_null()) return true;
    if (value.is_number_unsigned()) {
        size = value.get<std::uint64_t>();
        return true;
    }
    // The JSON parser stores 12 as unsigned, so this branch serves values that code stored from a
    // signed integer. A negative number, 1.5 or "12" is refused.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        size = static_cast<std::uint64_t>(value.get<std::int64_t>());
        return true;
    }
    return false;
}

// The listed path with backslashes only: the form the platform and the
// messages' reader expect.
std::string with_backslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// After normalising, every listed file must still lie beneath the mods
// folder; the list's rules make sure of it, and this says so once more.
bool all_beneath(const std::string& mods_dir, const FileList& list) {
    // There is no folder to lie beneath; check_mod_files marks all the files bad in that case.
    if (mods_dir.empty()) return true;
    std::string prefix = core::normalize_path(mods_dir);
    // The closing backslash ends the comparison at a component: without it, "C:\mods" would also
    // match "C:\mods2\a.pak".
    if (prefix.back() != '\\') prefix += '\\';
    for (const ListedFile& file : list.files) {
        const std::string joined = core::normalize_path(prefix + with_backslashes(file.path));
        // The length test also refuses an entry that normalises to the mods folder itself.
        if (joined.size() <= prefix.size() || joined.compare(0, prefix.size(), prefix) != 0) return false;
    }
    return true;
}

// Reads the size on disk of every listed file into `sizes` and adds the
// sizes of the files to be read to `total`; a file that cannot be opened
// or has another size than listed is marked bad. False when cancelled.
bool measure(const platform::Platform& platform, const std::string& mods_dir, const FileList& list,
             const std::atomic<bool>* cancel, std::vector<std::uint64_t>& sizes, std::vector<bool>& bad,
             std::uint64_t& total) {
    for (std::size_t i = 0; i < list.files.size(); ++i) {
        if (cancel != nullptr && cancel->load()) return false;
        try {
            const auto file = platform.open_file_beneath(mods_dir, with_backslashes(list.files[i].path));
            sizes[i] = file->size();
        } catch (const platform::PlatformError&) {
            bad[i] = true;
            continue;
        }
        // A wrong size settles the matter without reading the content. Such a file is left out of
        // `total`, which counts only bytes that the second pass will read.
        if (list.files[i].size && *list.files[i].size != sizes[i]) {
            bad[i] = true;
            continue;
        }
        total += sizes[i];
    }
    return true;
}

}  // namespace

FileList read_file_list(const json& mod) {
    FileList list;
    if (!mod.is_object()) return list;
    const auto files = mod.find("files");
    // A record without "files", or with null or an empty array there, is not an error; a value of
    // another type is.
    if (files == mod.end() || files->is_null()) return list;
    if (!files->is_array()) {
        list.kind = FileList::Kind::invalid;
        return list;
    }
    if (files->empty()) return list;
    for (const json& entry : *files) {
        ListedFile file;
        bool ok = entry.is_object();
        if (ok) {
            const auto path = entry.find("path");
            const auto sha256 = entry.find("sha256");
            const auto size = entry.find("size");
            const auto url = entry.find("url");
            ok = path != entry.end() && path->is_string() && sha256 != entry.end() && sha256->is_string();
            if (ok) {
                file.path = path->get<std::string>();
                file.sha256 = sha256->get<std::string>();
                // The order matters: the size is read only after path and digest have passed. A
                // missing size is accepted, one of the wrong type is not.
                ok = core::is_safe_relative_path(file.path) && is_hex_digest(file.sha256) &&
                     (size == entry.end() || read_size(*size, file.size));
                // An address of another type is ignored and does not spoil the entry.
                if (url != entry.end() && url->is_string()) file.url = url->get<std::string>();
            }
        }
        // One bad entry discards the whole list, so a mod cannot be reported as verified on the
        // strength of the remaining entries.
        if (!ok) {
            list.kind = FileList::Kind::invalid;
            list.files.clear();
            return list;
        }
        // check_mod_files compares digests as plain text, so the letter case must be settled here.
        file.sha256 = core::ascii_lower(file.sha256);
        list.files.push_back(std::move(file));
    }
    list.kind = FileList::Kind::listed;
    return list;
}

ModCheckResult check_mod_files(const platform::Platform& platform, const std::string& mods_dir, const json& mod,
                               const std::atomic<bool>* cancel, const ModCheckProgress& progress) {
    return check_mod_files(platform, mods_dir, read_file_list(mod), cancel, progress);
}

ModCheckResult check_mod_files(const platform::Platform& platform, const std::string& mods_dir, const FileList& list,
                               const std::atomic<bool>* cancel, const ModCheckProgress& progress) {
    if (list.kind == FileList::Kind::none) return {ModCheckResult::Kind::no_list, {}};
    if (list.kind == FileList::Kind::invalid) return {ModCheckResult::Kind::invalid_list, {}};

    if (!all_beneath(mods_dir, list)) return {ModCheckResult::Kind::invalid_list, {}};

    const bool have_folder = !mods_dir.empty() && platform.is_directory(mods_dir);
    // Without a mods folder each file starts out bad. Both passes then read nothing, and the
    // result is "damaged" with the complete list.
    std::vector<bool> bad(list.files.size(), !have_folder);

    // First the sizes on disk, which give the progress its total; a file
    // that cannot be opened or has the wrong size is not read.
    std::vector<std::uint64_t> sizes(list.files.size(), 0);
    std::uint64_t total = 0;
    if (have_folder && !measure(platform, mods_dir, list, cancel, sizes, bad, total))
        return {ModCheckResult::Kind::cancelled, {}};

    std::uint64_t done = 0;
    // Announces the total before any reading. It can be 0, for instance when all files are already
    // bad, so a receiver must not divide by it unchecked.
    if (progress) progress(done, total);
    for (std::size_t i = 0; i < list.files.size(); ++i) {
        if (bad[i]) continue;
        std::optional<transfer::FileDigest> digest;
        try {
            const auto file = platform.open_file_beneath(mods_dir, with_backslashes(list.files[i].path));
            const std::uint64_t before = done;  // bytes of the files checked so far
            digest = transfer::sha256_of_file(
                *file, cancel,
                [&](std::uint64_t bytes_read) {
                    // `bytes_read` is taken as the running count within this file, not as the size
                    // of a chunk: with 100 bytes before it, reports of 64 and 90 give 164 and 190.
                    done = before + bytes_read;
                    // Capped because a file may have grown since it was measured.
                    if (progress) progress(std::min(done, total), total);
                },
                sizes[i]);
        } catch (const platform::PlatformError&) {
            bad[i] = true;
            continue;
        }
        if (!digest) return {ModCheckResult::Kind::cancelled, {}};
        // The size is compared with the one measured in the first pass, so a file that changed its
        // length in between counts as bad even when the list gives no size.
        if (digest->size != sizes[i] || digest->sha256 != list.files[i].sha256) bad[i] = true;
    }
    // Needed besides the tests during reading: when the loop skips all files, nothing in it looks
    // at `cancel`.
    if (cancel != nullptr && cancel->load()) return {ModCheckResult::Kind::cancelled, {}};

    ModCheckResult result{ModCheckResult::Kind::verified, {}};
    // Walking the flags in order names the bad files in the order of the list.
    for (std::size_t i = 0; i < list.files.size(); ++i)
        if (bad[i]) result.bad_files.push_back(list.files[i].path);
    if (!result.bad_files.empty()) result.kind = ModCheckResult::Kind::damaged;
    return result;
}

std::optional<CheckNotice> mod_check_notice(const std::string& mod_title, const ModCheckResult& result) {
    const std::string quoted = "'" + mod_title + "'";
    switch (result.kind) {
        case ModCheckResult::Kind::verified:
            return CheckNotice{false, "Bütünlük Onayı",
                               quoted + " dosyaları ve SHA-256 imzaları başarıyla doğrulandı. Mod hazır!"};
        case ModCheckResult::Kind::no_list:
            return CheckNotice{false, "Bütünlük Onayı",
                               quoted + " için sunucu bir dosya listesi göndermedi; dosyalar denetlenmedi."};
        case ModCheckResult::Kind::invalid_list:
            return CheckNotice{true, "Bütünlük Uyarısı",
                               quoted + " için gelen dosya listesi geçersiz; dosyalar denetlenmedi."};
        case ModCheckResult::Kind::damaged: {
            const std::size_t n = result.bad_files.size();
            std::string message = quoted + " için " + std::to_string(n) + " dosya eksik ya da bozuk:";
            for (std::size_t i = 0; i < n && i < MAX_NAMED_FILES; ++i) message += "\n" + result.bad_files[i];
            // With 7 bad files, five are named and this line reports the other 2.
            if (n > MAX_NAMED_FILES) message += "\n… ve " + std::to_string(n - MAX_NAMED_FILES) + " dosya daha";
            message += "\nModu yeniden yükleyin veya destekle iletişime geçin.";
            return CheckNotice{true, "Bütünlük Uyarısı", message};
        }
        // A cancelled check has nothing to tell and gives no notice.
        case ModCheckResult::Kind::cancelled: break;
    }
    return std::nullopt;
}

}  // namespace velmora::launcher
