/*
 * Turns a placement journal into text and back, builds one from the mod's record entry and the
 * disk, and applies its outcome to the install record. Building, writing and reading share
 * is_valid_journal: the first two throw when it fails, reading gives nothing. Reading runs
 * lines_of, read_head, then read_body_line for the lines between head and end; these check mostly
 * form, so the validity check must come last. An entry's position in the list is the index in its
 * staged and backup names, so the order of entries must survive the round trip.
 */
#include "mods/placement_journal.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <unordered_set>

#include "mods/install_rules.hpp"

namespace velmora::mods {
namespace {

using Direction = PlacementJournal::Direction;

// read_head compares this whole line, so changing it makes journals already on disk unreadable and
// their placements are no longer resumed.
constexpr std::string_view HEADER = "velmora-placement-v1";

// These words are part of the file format: read_head accepts exactly the same three.
const char* direction_name(Direction direction) {
    switch (direction) {
        case Direction::forward: return "forward";
        case Direction::back: return "back";
        case Direction::done: return "done";
    }
    // Reached only by a value outside the enum.
    return "forward";
}

// The backslash test leaves one separator, which matters because paths are compared as plain text
// below.
bool is_slash_path(std::string_view path) {
    return is_install_path(path) && path.find('\\') == std::string_view::npos;
}

// No result is valid: it stands for removing the mod.
bool is_valid_result(const PlacementJournal& journal) {
    if (!journal.result) return true;
    const RecordedMod& mod = *journal.result;
    if (mod.id != journal.id || !is_install_version(mod.version)) return false;
    if (mod.files.empty() || mod.files.size() > MAX_INSTALL_FILES) return false;
    for (std::size_t i = 0; i < mod.files.size(); ++i) {
        if (!is_slash_path(mod.files[i].path) || !is_lower_sha256(mod.files[i].sha256)) return false;
        // Comparing neighbours is enough to prove the whole list ascending. The order is by bytes,
        // so "B.pak" comes before "a.pak", and an equal pair fails as well.
        if (i > 0 && !(mod.files[i - 1].path < mod.files[i].path)) return false;  // sorted, distinct
    }
    return true;
}

// Every path the placement names, each once: none may clash with another.
bool has_distinct_paths(const PlacementJournal& journal) {
    // Gathers the result's files and the old-only entries. An entry with a new file is already
    // there through the result, so adding it again would make it clash with itself.
    std::vector<std::string> paths;
    std::unordered_set<std::string> result_paths, result_keys, entry_keys;
    if (journal.result)
        for (const RecordedFile& file : journal.result->files) {
            paths.push_back(file.path);
            result_paths.insert(file.path);
            result_keys.insert(install_path_key(file.path));
        }
    for (const JournalEntry& entry : journal.entries) {
        if (!entry.had_old && !entry.has_new) return false;
        if (!is_slash_path(entry.path) || !entry_keys.insert(install_path_key(entry.path)).second) return false;
        // A new file must match a result path letter for letter, while the old-only test below
        // compares keys, so another spelling with the same key is refused too.
        if (entry.has_new && result_paths.count(entry.path) == 0) return false;
        if (!entry.has_new && result_keys.count(install_path_key(entry.path)) != 0) return false;
        if (!entry.has_new) paths.push_back(entry.path);
    }
    return are_distinct_install_paths(paths);
}

// Splits a line at tabs into exactly `count` fields.
std::optional<std::vector<std::string_view>> fields(std::string_view line, std::size_t count) {
    std::vector<std::string_view> out;
    // Takes count - 1 fields and leaves the rest as the last one. For "a", "b", "c" with count 2,
    // "b" and "c" remain joined by a tab and the line is refused. Empty fields are kept, and the
    // views point into the caller's text.
    while (out.size() + 1 < count) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        out.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    if (line.find('\t') != std::string_view::npos) return std::nullopt;
    out.push_back(line);
    return out;
}

// A size as the writer writes it: decimal, no sign, no leading zero.
std::optional<std::uint64_t> read_size(std::string_view text) {
    // "0" passes, "007" and an empty field do not.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters such as "12x"; a number above 64 bits comes back as
    // an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The text's lines, each ended by LF; nothing when the last one is not.
std::optional<std::vector<std::string_view>> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
        // A valid journal has at most MAX_INSTALL_FILES file lines, twice as many place lines and
        // five fixed ones, so this bound refuses none of them and stops early on a text of endless
        // short lines.
        if (lines.size() > 3 * MAX_INSTALL_FILES + 8) return std::nullopt;
    }
    return lines;
}

// Five lines are the least: four of head and "end", whose absence shows a text cut short. On false
// the journal may be half filled and must be dropped.
bool read_head(const std::vector<std::string_view>& lines, PlacementJournal& journal) {
    if (lines.size() < 5 || lines[0] != HEADER || lines.back() != "end") return false;
    const auto mod = fields(lines[1], 2);
    const auto direction = fields(lines[2], 2);
    if (!mod || (*mod)[0] != "mod" || !direction || (*direction)[0] != "direction") return false;
    journal.id = std::string((*mod)[1]);
    const std::string_view name = (*direction)[1];
    if (name == "forward") journal.direction = Direction::forward;
    else if (name == "back") journal.direction = Direction::back;
    else if (name == "done") journal.direction = Direction::done;
    else return false;
    // Compared whole because it has two fields, where an installed result has three.
    if (lines[3] == "result\tremoved") return true;
    const auto result = fields(lines[3], 3);
    if (!result || (*result)[0] != "result" || (*result)[1] != "installed") return false;
    // The files stay empty here; read_body_line appends them.
    journal.result = RecordedMod{journal.id, std::string((*result)[2]), {}};
    return true;
}

bool read_body_line(std::string_view line, PlacementJournal& journal) {
    if (line.substr(0, 5) == "file\t") {
        const auto f = fields(line, 4);
        const auto size = f ? read_size((*f)[1]) : std::nullopt;
        // A malformed line also leaves size empty, so one test covers both. A file line is refused
        // after a removed result or once a place line was read.
        if (!size || !journal.result || !journal.entries.empty()) return false;  // files come first
        journal.result->files.push_back({std::string((*f)[3]), *size, std::string((*f)[2])});
        return true;
    }
    const auto f = fields(line, 4);
    // A line with "-" in both columns passes here and is refused later by has_distinct_paths.
    if (!f || (*f)[0] != "place" || ((*f)[1] != "old" && (*f)[1] != "-") || ((*f)[2] != "new" && (*f)[2] != "-"))
        return false;
    journal.entries.push_back({std::string((*f)[3]), (*f)[1] == "old", (*f)[2] == "new"});
    return true;
}

}  // namespace

std::string journal_path(std::string_view id) { return std::string(WORK_FOLDER) + "/" + std::string(id) + ".journal"; }
std::string staging_folder(std::string_view id) { return std::string(WORK_FOLDER) + "/staging/" + std::string(id); }
std::string backup_folder(std::string_view id) { return std::string(WORK_FOLDER) + "/backup/" + std::string(id); }
// Naming by index keeps the folder flat however deep the entry's own path is: index 3 of mod x
// ends in "staging/x/3".
std::string staged_path(std::string_view id, std::size_t index) {
    return staging_folder(id) + "/" + std::to_string(index);
}
std::string backup_path(std::string_view id, std::size_t index) {
    return backup_folder(id) + "/" + std::to_string(index);
}

bool is_valid_journal(const PlacementJournal& journal) {
    // The result is checked first, so has_distinct_paths takes keys only of result paths already
    // found well formed.
    return is_mod_id(journal.id) && journal.entries.size() <= 2 * MAX_INSTALL_FILES && is_valid_result(journal) &&
           has_distinct_paths(journal);
}

std::string format_placement_journal(const PlacementJournal& journal) {
    if (!is_valid_journal(journal)) throw std::invalid_argument("not a valid placement journal");
    std::string text = std::string(HEADER) + "\nmod\t" + journal.id + "\ndirection\t" +
                       direction_name(journal.direction) + "\n";
    text += journal.result ? "result\tinstalled\t" + journal.result->version + "\n" : "result\tremoved\n";
    if (journal.result)
        for (const RecordedFile& file : journal.result->files)
            text += "file\t" + std::to_string(file.size) + "\t" + file.sha256 + "\t" + file.path + "\n";
    for (const JournalEntry& entry : journal.entries)
        text += std::string("place\t") + (entry.had_old ? "old" : "-") + "\t" + (entry.has_new ? "new" : "-") + "\t" +
                entry.path + "\n";
    return text + "end\n";
}

std::optional<PlacementJournal> read_placement_journal(std::string_view text) {
    if (text.size() > MAX_JOURNAL_BYTES) return std::nullopt;
    const auto lines = lines_of(text);
    PlacementJournal journal;
    if (!lines || !read_head(*lines, journal)) return std::nullopt;
    // Starts after the four head lines and stops before "end"; with five lines it does not run.
    for (std::size_t i = 4; i + 1 < lines->size(); ++i)
        if (!read_body_line((*lines)[i], journal)) return std::nullopt;
    if (!is_valid_journal(journal)) return std::nullopt;
    return journal;
}

// Example: previous a, b, c; result a, b; fetched b; all on disk. The entries are b (old, new) and
// c (old only), while a gets none and is not moved.
PlacementJournal build_placement_journal(std::string_view id, const RecordedMod* previous,
                                         const std::optional<RecordedMod>& result,
                                         const std::vector<std::string>& fetched, const ExistsOnDisk& exists) {
    PlacementJournal journal{std::string(id), Direction::forward, result, {}};
    // Sorted before the entries are made, since they follow this order and is_valid_result demands
    // it.
    if (journal.result) std::sort(journal.result->files.begin(), journal.result->files.end(),
                                  [](const RecordedFile& a, const RecordedFile& b) { return a.path < b.path; });
    const std::unordered_set<std::string> wanted(fetched.begin(), fetched.end());
    std::unordered_set<std::string> result_keys;
    std::size_t placed = 0;
    if (journal.result)
        for (const RecordedFile& file : journal.result->files) {
            result_keys.insert(install_path_key(file.path));
            if (wanted.count(file.path) == 0) continue;
            // The disk decides, not the previous record, so an unrecorded file standing at the
            // path is backed up as well.
            journal.entries.push_back({file.path, exists(file.path), true});
            ++placed;
        }
    // Repeated fetched paths count once. Fetching a and b for a result that lists only a places 1
    // of 2 and throws, as does fetching anything for a removal.
    if (placed != wanted.size()) throw std::invalid_argument("a fetched file is not among the result's files");
    if (previous)
        for (const RecordedFile& file : previous->files)
            if (result_keys.count(install_path_key(file.path)) == 0 && exists(file.path))
                journal.entries.push_back({file.path, true, false});
    if (!is_valid_journal(journal)) throw std::invalid_argument("the placement would not make a valid journal");
    return journal;
}

// Saving the record is a separate matter for the caller.
void apply_placement_result(const PlacementJournal& journal, InstallRecord& record) {
    if (journal.result) record.put(*journal.result);
    else record.remove(journal.id);
}

}  // namespace velmora::mods
