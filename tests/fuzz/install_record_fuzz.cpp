// The install record as read from disk: every entry it keeps is valid, what
// is written back reads as the same record and is written the same way again.
#include "fuzz_check.hpp"
#include "mods/install_record.hpp"
#include "mods/install_rules.hpp"

// There is no early return and no catch: any bytes must give a record, and an exception would
// escape and end the run. A record without mods skips the loop but still goes through the round
// trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const mods::InstallRecord record = mods::read_install_record(fuzz::input_text(data, size));
    for (std::size_t i = 0; i < record.mods.size(); ++i) {
        const mods::RecordedMod& mod = record.mods[i];
        FUZZ_CHECK(mods::is_mod_id(mod.id) && mods::is_install_version(mod.version), "a kept entry is valid");
        // Strictly less proves order and uniqueness at once: "a", "b" passes, while "a", "a" and
        // "b", "a" fail.
        FUZZ_CHECK(i == 0 || record.mods[i - 1].id < mod.id, "entries sorted by id, one per id");
        FUZZ_CHECK(!mod.files.empty() && mod.files.size() <= mods::MAX_INSTALL_FILES, "a kept entry has files");
        // Started afresh for each mod, so one path listed under two mods is not reported here.
        std::vector<std::string> paths;
        for (const mods::RecordedFile& file : mod.files) {
            FUZZ_CHECK(mods::is_install_path(file.path) && file.path.find('\\') == std::string::npos,
                       "a kept path is an install path in / form");
            FUZZ_CHECK(mods::is_lower_sha256(file.sha256), "a kept digest is valid");
            paths.push_back(file.path);
        }
        FUZZ_CHECK(mods::are_distinct_install_paths(paths), "no two kept paths name one file");
    }
    // The comparison starts from the record, not the input, since the input's text may differ from
    // the writer's form.
    const std::string written = mods::format_install_record(record);
    FUZZ_CHECK(mods::read_install_record(written) == record, "the written record reads as the same record");
    FUZZ_CHECK(mods::format_install_record(mods::read_install_record(written)) == written, "writing is stable");
    return 0;
}
