// The journal of one mod's placement. Placing is all-or-nothing per mod: the
// files being replaced move to a backup folder, the new ones (fetched and
// verified into a staging folder beneath the mods folder) are renamed in,
// then the install record is written. The journal, written before the first
// move, names every file the placement touches, so that the next start can
// finish or undo a placement cut at any point (mods/placement_plan.hpp).
//
// Beneath the mods folder, in the launcher's working folder:
//   .velmora/{id}.journal       the journal
//   .velmora/staging/{id}/{i}   the new file of entry i, verified
//   .velmora/backup/{id}/{i}    the file that stood at entry i's path
// The staging folder is not touched by anything else while a journal exists.
//
// The text (UTF-8, LF line ends, fields separated by one tab):
//   velmora-placement-v1
//   mod     {id}
//   direction {forward | back | done}
//   result  installed {version}       or: result removed
//   file    {size} {sha256} {path}     the record's files after placing, sorted by path bytes
//   place   {old | -} {new | -} {path} one line per entry, in entry order
//   end
// A text that is not exactly this (the writer's own form) is not read.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/install_record.hpp"

namespace velmora::mods {

inline constexpr std::size_t MAX_JOURNAL_BYTES = std::size_t{1} << 20;

std::string journal_path(std::string_view id);
std::string staging_folder(std::string_view id);
std::string backup_folder(std::string_view id);
std::string staged_path(std::string_view id, std::size_t index);
std::string backup_path(std::string_view id, std::size_t index);

struct JournalEntry {
    std::string path;      // "/" between folders, beneath the mods folder
    bool had_old = false;  // a file stood at `path` when the placement began
    bool has_new = false;  // a new file for `path` is staged
    bool operator==(const JournalEntry&) const = default;
};

struct PlacementJournal {
    enum class Direction {
        forward,  // placing the new files
        back,     // given up: restoring the previous files
        done,     // the record is written: only the backups are left to remove
    };
    std::string id;
    Direction direction = Direction::forward;
    std::optional<RecordedMod> result;  // the mod's record entry once placed; none: the entry goes
    std::vector<JournalEntry> entries;
    bool operator==(const PlacementJournal&) const = default;
};

// A journal the reader would read back: a valid id; a result of this id with
// a valid version and 1 to MAX_INSTALL_FILES distinct files in "/" form;
// at most 2 * MAX_INSTALL_FILES entries with distinct "/" paths, each with
// an old or a new file; a new file only at a path of the result's files; no
// old-only entry at a path of the result's files; and no file of the result
// or an entry where another needs a folder.
bool is_valid_journal(const PlacementJournal& journal);

// The journal's text. Throws std::invalid_argument for a journal that is
// not valid.
std::string format_placement_journal(const PlacementJournal& journal);

// The journal the text holds; nothing for a text over MAX_JOURNAL_BYTES, or
// not exactly as format_placement_journal writes a valid journal.
std::optional<PlacementJournal> read_placement_journal(std::string_view text);

// Whether a file exists at a "/" path beneath the mods folder.
using ExistsOnDisk = std::function<bool(const std::string& path)>;

// The journal of replacing the mod's `previous` record entry (none: not
// recorded) by `result` (none: removing the mod). `fetched`: the paths of
// result files that were fetched and are to be placed; the result's other
// files stay as they are on disk. Entries: the fetched files in result
// order, then each previous file that the result no longer lists and the
// disk still shows; `had_old` from the disk. The entries' order depends on
// the lists only, so the journal built again after the transfer keeps the
// staged files' indices. Throws std::invalid_argument when a fetched path is
// not a result file or the journal would not be valid.
PlacementJournal build_placement_journal(std::string_view id, const RecordedMod* previous,
                                         const std::optional<RecordedMod>& result,
                                         const std::vector<std::string>& fetched, const ExistsOnDisk& exists);

// The record once the placement is done: the result put in, or the mod's
// entry removed.
void apply_placement_result(const PlacementJournal& journal, InstallRecord& record);

}  // namespace velmora::mods
