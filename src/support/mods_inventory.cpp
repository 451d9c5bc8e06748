/*
 * Lists what lies beneath the mods folder and renders that list as tab-separated text.
 * take_inventory lets Walk collect the paths, then passes over the entries twice: once to set
 * owners and add up sizes, once to hash the contents. These steps fill the same Inventory, and a
 * folder or file whose reading throws is noted in its unreadable list while the work goes on.
 * inventory_text works on the finished result alone.
 */
#include "support/mods_inventory.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "core/ascii_case.hpp"
#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "transfer/streamed_digest.hpp"

namespace velmora::support {
namespace {

// Windows compares names without regard to ASCII case; a Linux folder does.
std::string owner_key(core::PathStyle style, std::string_view path) {
    // Recorded and walked paths must both go through here, or the lookup misses: on Windows
    // "Foo/A.pak" and "foo/a.PAK" both become "foo/a.pak".
    return style == core::PathStyle::windows ? core::ascii_lower(path) : std::string(path);
}

struct Walk {
    const platform::FileSystem& files;
    core::PathStyle style;
    Inventory& inventory;

    void folder(const std::string& host_folder, const std::string& relative, int depth) {
        // The mods folder itself is depth 0, so folders down to depth 64 are read and one at depth
        // 65 is skipped; the walk then goes on with its siblings.
        if (depth > MAX_INVENTORY_DEPTH) {
            inventory.cut = true;
            return;
        }
        std::vector<platform::FolderEntry> listed;
        try {
            listed = files.list_folder(host_folder);
        } catch (const std::exception& error) {
            inventory.unreadable.push_back((relative.empty() ? "." : relative) + ": " + error.what());
            return;
        }
        // The order holds per folder, not over whole paths: the files of folder "a" come before a
        // file "a-b", though "a-b" sorts ahead of "a/x" as text.
        std::sort(listed.begin(), listed.end(),
                  [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.name < b.name; });
        for (const platform::FolderEntry& entry : listed) {
            // Tested before each entry, so once the list is full every calling level stops at its
            // next entry too. The cut is marked only when something was still left to visit.
            if (inventory.entries.size() >= MAX_INVENTORY_ENTRIES) {
                inventory.cut = true;
                return;
            }
            const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
            switch (entry.kind) {
                case platform::FileKind::folder:
                    folder(core::join_path(style, host_folder, entry.name), path, depth + 1);
                    break;
                case platform::FileKind::file: inventory.entries.push_back({path, "file", 0, {}, {}}); break;
                case platform::FileKind::link: inventory.entries.push_back({path, "link", 0, {}, {}}); break;
                default: inventory.entries.push_back({path, "other", 0, {}, {}}); break;
            }
        }
    }
};

}  // namespace

std::optional<Inventory> take_inventory(const platform::FileSystem& files, const std::string& mods_dir,
                                        const mods::InstallRecord& record, const InventoryProgress& progress,
                                        const std::atomic<bool>* cancel) {
    const core::PathStyle style = files.path_style();
    Inventory inventory;
    if (mods_dir.empty() || !files.is_directory(mods_dir)) return inventory;
    Walk{files, style, inventory}.folder(mods_dir, "", 0);

    std::map<std::string, std::string> owners;
    // emplace keeps the first owner: when two mods record the same path, the one earlier in the
    // record is named.
    for (const mods::RecordedMod& mod : record.mods)
        for (const mods::RecordedFile& file : mod.files) owners.emplace(owner_key(style, file.path), mod.id);

    // Sizes first, so the progress counts bytes; then the digests.
    std::vector<std::unique_ptr<platform::InputFile>> opened(inventory.entries.size());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < inventory.entries.size(); ++i) {
        InventoryEntry& entry = inventory.entries[i];
        const auto owner = owners.find(owner_key(style, entry.path));
        entry.owner = owner == owners.end() ? UNRECORDED : owner->second;
        if (entry.kind != "file") continue;
        try {
            opened[i] = files.open_file_beneath(mods_dir, entry.path);
            entry.size = opened[i]->size();
            total += entry.size;
        } catch (const std::exception& error) {
            inventory.unreadable.push_back(entry.path + ": " + error.what());
        }
        // Keep few files open at once: reopened below.
        opened[i].reset();
    }
    std::uint64_t done = 0;
    if (progress) progress(0, total);
    for (InventoryEntry& entry : inventory.entries) {
        if (entry.kind != "file") continue;
        if (cancel && cancel->load()) return std::nullopt;
        try {
            std::unique_ptr<platform::InputFile> file = files.open_file_beneath(mods_dir, entry.path);
            const std::uint64_t before = done;
            const std::optional<transfer::FileDigest> digest =
                transfer::sha256_of_file(*file, cancel, [&](std::uint64_t read) {
                    if (progress) progress(std::min(before + read, total), total);
                });
            // No digest is taken as a cancel during the read and drops the whole inventory, while
            // an exception costs only this file its digest.
            if (!digest) return std::nullopt;
            entry.sha256 = digest->sha256;
            // Replaces the size from the first pass, so that size and hash come from the same
            // read.
            entry.size = digest->size;
            // A file may have grown since it was measured: with a total of 300, 100 done and 250
            // now read, the count stays at 300 instead of 350.
            done = std::min(before + digest->size, total);
        } catch (const std::exception& error) {
            inventory.unreadable.push_back(entry.path + ": " + error.what());
        }
    }
    // Files that failed to hash did not advance the count, so this closes the gap.
    if (progress) progress(total, total);
    return inventory;
}

std::string inventory_text(const Inventory& inventory) {
    std::string text = "yol\tboyut\tsha256\tmod\n";
    for (const InventoryEntry& entry : inventory.entries) {
        // A file that could not be hashed leaves this column empty; its reason follows in a "#"
        // line after the entries.
        const std::string digest = entry.kind == "file" ? entry.sha256 : entry.kind == "link" ? "bağlantı" : "-";
        text += core::one_line_text(entry.path) + "\t" + std::to_string(entry.size) + "\t" + digest + "\t" + entry.owner + "\n";
    }
    if (inventory.cut) text += "# liste kısaltıldı\n";
    for (const std::string& failure : inventory.unreadable) text += "# okunamadı: " + core::one_line_text(failure) + "\n";
    return text;
}

}  // namespace velmora::support
