// The install record: its exact layout, reading back what was written for
// hundreds of mods, the entries dropped rather than trusted, the bound, and
// whether the disk still shows a recorded mod.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings_file.hpp"
#include "mods/install_record.hpp"
#include "mods/install_rules.hpp"

namespace velmora::testing {
namespace {

using mods::InstallRecord;
using mods::RecordedFile;
using mods::RecordedMod;
using nlohmann::json;

const std::string A(64, 'a');
const std::string B(64, 'b');

TEST(InstallRecord, IsWrittenInTheSettingsFileLayoutSortedAndStable) {
    InstallRecord record;
    record.put({"zeta", "v2", {{"z.pak", 1, A}}});
    record.put({"kestrava", "v1.4.2", {{"Kestrava/şehir.pak", 8154, B}, {"Kestrava/a.pak", 0, A}}});
    const std::string expected =
        "{\r\n"
        "  \"format\": \"velmora-installed-mods-v1\",\r\n"
        "  \"mods\": [\r\n"
        "    {\r\n"
        "      \"id\": \"kestrava\",\r\n"
        "      \"version\": \"v1.4.2\",\r\n"
        "      \"files\": [\r\n"
        "        {\r\n"
        "          \"path\": \"Kestrava/a.pak\",\r\n"
        "          \"size\": 0,\r\n"
        "          \"sha256\": \"" + A + "\"\r\n"
        "        },\r\n"
        "        {\r\n"
        "          \"path\": \"Kestrava/şehir.pak\",\r\n"
        "          \"size\": 8154,\r\n"
        "          \"sha256\": \"" + B + "\"\r\n"
        "        }\r\n"
        "      ]\r\n"
        "    },\r\n"
        "    {\r\n"
        "      \"id\": \"zeta\",\r\n"
        "      \"version\": \"v2\",\r\n"
        "      \"files\": [\r\n"
        "        {\r\n"
        "          \"path\": \"z.pak\",\r\n"
        "          \"size\": 1,\r\n"
        "          \"sha256\": \"" + A + "\"\r\n"
        "        }\r\n"
        "      ]\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}";
    EXPECT_EQ(mods::format_install_record(record), expected);

    // Another order of the same entries gives the same bytes.
    InstallRecord unsorted;
    unsorted.mods = {{"zeta", "v2", {{"z.pak", 1, A}}},
                     {"kestrava", "v1.4.2", {{"Kestrava/şehir.pak", 8154, B}, {"Kestrava/a.pak", 0, A}}}};
    EXPECT_EQ(mods::format_install_record(unsorted), expected);
    EXPECT_EQ(mods::format_install_record(InstallRecord{}),
              "{\r\n  \"format\": \"velmora-installed-mods-v1\",\r\n  \"mods\": []\r\n}");
}

TEST(InstallRecord, ReadsBackHundredsOfMods) {
    InstallRecord record;
    for (int m = 0; m < 300; ++m) {
        RecordedMod mod{"mod-" + std::to_string(m), "Sürüm " + std::to_string(m), {}};
        for (int f = 0; f < 5; ++f)
            mod.files.push_back({"Mod " + std::to_string(m) + "/Alt Klasör!/dosya " + std::to_string(f) + ".pak",
                                 static_cast<std::uint64_t>(m) * 1000000007ULL + f, f % 2 ? A : B});
        record.put(std::move(mod));
    }
    const std::string bytes = mods::format_install_record(record);
    EXPECT_EQ(mods::read_install_record(bytes), record);
    record.remove("mod-7");
    EXPECT_EQ(record.find("mod-7"), nullptr);
    ASSERT_NE(record.find("mod-8"), nullptr);
    EXPECT_EQ(record.find("mod-8")->version, "Sürüm 8");
    EXPECT_EQ(mods::read_install_record(mods::format_install_record(record)).mods.size(), 299u);
}

TEST(InstallRecord, AnEntryNotAsWrittenIsDroppedTheOthersStay) {
    const json good_file = {{"path", "a.pak"}, {"size", 3}, {"sha256", A}};
    const json good = {{"id", "good"}, {"version", "v1"}, {"files", {good_file}}};
    const auto with = [&](const char* key, json value) {
        json entry = {{"id", "bad"}, {"version", "v1"}, {"files", {good_file}}};
        entry[key] = std::move(value);
        return entry;
    };
    const auto with_file = [&](const char* key, json value) {
        json file = good_file;
        if (value.is_discarded()) file.erase(key);
        else file[key] = std::move(value);
        return with("files", json::array({file}));
    };
    const std::vector<std::pair<const char*, json>> bad = {
        {"not an object", json::array()},
        {"bad id", with("id", "Bad Id")},
        {"id a number", with("id", 5)},
        {"version on two lines", with("version", "v1\nv2")},
        {"files not a list", with("files", json::object())},
        {"no files", with("files", json::array())},
        {"file not an object", with("files", json::array({"a.pak"}))},
        {"path leaves the folder", with_file("path", "../a.pak")},
        {"path into the work folder", with_file("path", ".velmora/x")},
        {"no size", with_file("size", json(json::value_t::discarded))},
        {"negative size", with_file("size", -3)},
        {"size a text", with_file("size", "3")},
        {"upper-case digest", with_file("sha256", std::string(64, 'A'))},
        {"short digest", with_file("sha256", "abc")},
        {"one file twice", with("files", json::array({good_file, {{"path", "A.PAK"}, {"size", 1}, {"sha256", A}}}))},
    };
    for (const auto& [what, entry] : bad) {
        const json file = {{"format", mods::INSTALL_RECORD_FORMAT}, {"mods", {entry, good}}};
        const InstallRecord record = mods::read_install_record(file.dump());
        ASSERT_EQ(record.mods.size(), 1u) << what;
        EXPECT_EQ(record.mods[0].id, "good") << what;
    }

    // An id recorded twice is trusted in neither entry.
    const json twice = {{"format", mods::INSTALL_RECORD_FORMAT}, {"mods", {good, good, with("id", "other")}}};
    const InstallRecord record = mods::read_install_record(twice.dump());
    ASSERT_EQ(record.mods.size(), 1u);
    EXPECT_EQ(record.mods[0].id, "other");

    // Backslashes read as folders; the record holds "/".
    const json backslash = {{"format", mods::INSTALL_RECORD_FORMAT},
                            {"mods", {with("files", json::array({{{"path", "K\\a.pak"}, {"size", 1}, {"sha256", A}}}))}}};
    EXPECT_EQ(mods::read_install_record(backslash.dump()).mods.at(0).files.at(0).path, "K/a.pak");
}

TEST(InstallRecord, AFileNotAsWrittenGivesAnEmptyRecord) {
    const std::string good = mods::format_install_record([] {
        InstallRecord r;
        r.put({"kestrava", "v1", {{"a.pak", 1, A}}});
        return r;
    }());
    ASSERT_EQ(mods::read_install_record(good).mods.size(), 1u);
    std::string padded = good;
    padded.insert(padded.size() - 1, core::MAX_SETTINGS_FILE_BYTES - padded.size() + 1, ' ');
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not JSON", "{\"format\": "},
        {"an array", "[]"},
        {"byte-order mark", "\xEF\xBB\xBF" + good},
        {"not UTF-8", "{\"format\": \"velmora-installed-mods-v1\", \"mods\": [], \"x\": \"\xFF\"}"},
        {"another format", R"({"format": "velmora-installed-mods-v2", "mods": []})"},
        {"no format", R"({"mods": []})"},
        {"mods not a list", R"({"format": "velmora-installed-mods-v1", "mods": {}})"},
        {"one byte over the bound", padded},
        {"too deep", "{\"format\": \"velmora-installed-mods-v1\", \"mods\": " + std::string(200, '[') +
                         std::string(200, ']') + "}"},
    };
    for (const auto& [what, bytes] : cases) EXPECT_TRUE(mods::read_install_record(bytes).mods.empty()) << what;
    padded.erase(padded.size() - 2, 1);  // exactly at the bound
    EXPECT_EQ(mods::read_install_record(padded).mods.size(), 1u);
}

TEST(InstallRecord, ARecordItsReaderWouldRefuseIsNeverWritten) {
    InstallRecord record;
    for (int m = 0; m < 6; ++m) {
        RecordedMod mod{"mod-" + std::to_string(m), "v1", {}};
        for (std::size_t f = 0; f < mods::MAX_INSTALL_FILES; ++f)
            mod.files.push_back({std::to_string(f) + std::string(100, 'p'), f, A});
        record.put(std::move(mod));
    }
    EXPECT_THROW(mods::format_install_record(record), std::length_error);
}

TEST(InstallRecord, InstalledOnlyWhileTheDiskShowsEveryFileAtItsSize) {
    const RecordedMod mod{"kestrava", "v1", {{"K/a.pak", 3, A}, {"K/b.pak", 0, B}}};
    struct Case {
        const char* what;
        std::map<std::string, std::uint64_t> disk;
        bool installed;
    };
    const std::vector<Case> cases = {
        {"all there", {{"K/a.pak", 3}, {"K/b.pak", 0}}, true},
        {"other files beside them", {{"K/a.pak", 3}, {"K/b.pak", 0}, {"K/user.pak", 9}}, true},
        {"one missing", {{"K/a.pak", 3}}, false},
        {"one at another size", {{"K/a.pak", 4}, {"K/b.pak", 0}}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        const auto size_on_disk = [&](const std::string& path) -> std::optional<std::uint64_t> {
            const auto found = c.disk.find(path);
            if (found == c.disk.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(mods::is_installed_on_disk(mod, size_on_disk), c.installed) << c.what;
    }
    EXPECT_FALSE(mods::is_installed_on_disk({"x", "v1", {}}, [](const std::string&) { return 0; }));
}

TEST(InstallRecord, FilesOfOtherModsAreNamed) {
    InstallRecord record;
    record.put({"other", "v1", {{"Shared/Harita.pak", 1, A}, {"Dosya", 1, A}}});
    record.put({"kestrava", "v1", {{"K/a.pak", 1, A}}});
    const std::vector<std::string> paths = {"K/a.pak",        "shared/HARITA.PAK", "Shared/other.pak",
                                            "Dosya/alt.pak",  "Shared",            "Kendi/x.pak"};
    EXPECT_EQ(mods::paths_of_other_mods(record, "kestrava", paths),
              (std::vector<std::string>{"shared/HARITA.PAK", "Dosya/alt.pak", "Shared"}));
    EXPECT_TRUE(mods::paths_of_other_mods(record, "other", {"Shared/Harita.pak"}).empty());
}

}  // namespace
}  // namespace velmora::testing
