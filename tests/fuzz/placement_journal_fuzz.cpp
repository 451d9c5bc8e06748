// The placement journal as found at start: only the writer's own form is
// read (what is read is written back byte for byte), and the plan for it,
// whatever files the disk shows, names only the journal's own paths and the
// mod's working files, never another file of the mods folder, and can be
// carried out step by step on the disk it was planned for.
#include <functional>
#include <set>

#include "fuzz_check.hpp"
#include "mods/placement_plan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string_view text = fuzz::input_text(data, size);
    const auto journal = mods::read_placement_journal(text);
    if (!journal) return 0;
    FUZZ_CHECK(mods::format_placement_journal(*journal) == text, "a journal read is written back the same");

    std::set<std::string> allowed = {mods::backup_folder(journal->id), mods::staging_folder(journal->id)};
    for (std::size_t i = 0; i < journal->entries.size(); ++i) {
        allowed.insert(journal->entries[i].path);
        allowed.insert(mods::staged_path(journal->id, i));
        allowed.insert(mods::backup_path(journal->id, i));
    }
    // The disk: a file exists when the hash of its path and the input says so.
    const std::size_t salt = std::hash<std::string_view>{}(text);
    const auto exists = [&](const std::string& path) { return ((std::hash<std::string>{}(path) ^ salt) & 1) != 0; };
    const mods::PlacementPlan plan = mods::plan_placement(*journal, exists);

    // Run on the disk it was planned for, the plan never renames a missing
    // file or onto an existing one, nor removes a missing file.
    std::set<std::string> present;
    for (const std::string& path : allowed)
        if (exists(path)) present.insert(path);
    for (const mods::PlacementStep& step : plan.steps) {
        FUZZ_CHECK(step.from.empty() || allowed.count(step.from) != 0, "a step names only the placement's files");
        FUZZ_CHECK(step.to.empty() || allowed.count(step.to) != 0, "a step names only the placement's files");
        if (step.kind == mods::PlacementStep::Kind::rename) {
            FUZZ_CHECK(present.erase(step.from) == 1, "a rename moves a file that is there");
            FUZZ_CHECK(present.insert(step.to).second, "a rename never replaces a file");
        } else if (step.kind == mods::PlacementStep::Kind::remove_file) {
            FUZZ_CHECK(present.erase(step.from) == 1, "a removal removes a file that is there");
        }
    }
    return 0;
}
