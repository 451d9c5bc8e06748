// What the mods folder holds, file by file: its path, size and SHA-256, and
// the mod whose install record lists it ("kayıtsız" when none does). Links
// are listed as links and never followed. The digests are streamed, one file
// at a time, never holding a file whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mods/install_record.hpp"
#include "platform/file_system.hpp"

namespace velmora::support {

inline constexpr const char* UNRECORDED = "kayıtsız";
// Entries beyond this many, or folders nested deeper, are left out (and the
// inventory says so).
inline constexpr std::size_t MAX_INVENTORY_ENTRIES = 200000;
inline constexpr int MAX_INVENTORY_DEPTH = 64;

struct InventoryEntry {
    std::string path;    // "/" between folders, beneath the mods folder
    std::string kind;    // "file", "link" or "other"
    std::uint64_t size = 0;
    std::string sha256;  // files only
    std::string owner;   // a mod id, or UNRECORDED
};

struct Inventory {
    std::vector<InventoryEntry> entries;  // in walking order: each folder's entries by name
    bool cut = false;                     // MAX_INVENTORY_ENTRIES or MAX_INVENTORY_DEPTH reached
    std::vector<std::string> unreadable;  // paths that could not be read, with the reason
};

// The bytes hashed so far and the bytes there are to hash.
using InventoryProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Walks `mods_dir` (nothing when it does not exist). Returns nothing when
// `cancel` was raised.
std::optional<Inventory> take_inventory(const platform::FileSystem& files, const std::string& mods_dir,
                                        const mods::InstallRecord& record, const InventoryProgress& progress = {},
                                        const std::atomic<bool>* cancel = nullptr);

// The inventory as tab-separated text: a header line, then
// "path\tsize\tsha256\tmod" per entry (a link's digest is "bağlantı").
std::string inventory_text(const Inventory& inventory);

}  // namespace velmora::support
