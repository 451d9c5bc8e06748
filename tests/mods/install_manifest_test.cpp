// The install members of a mod record: the id, version and path rules, the
// keys under which Windows finds one file, the file addresses, and the
// manifest read from a record (what is refused, and what a good list gives).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mods/file_url.hpp"
#include "mods/install_manifest.hpp"
#include "mods/install_rules.hpp"

namespace velmora::testing {
namespace {

using mods::ManifestProblem;
using mods::ManifestRead;
using nlohmann::json;

const std::string API = "https://velmora.example";
const std::string DIGEST(64, 'a');

json file(const std::string& path, std::uint64_t size = 10, const char* url = "/dl/x") {
    json entry = {{"path", path}, {"sha256", DIGEST}, {"size", size}};
    if (url != nullptr) entry["url"] = url;
    return entry;
}

json mod(json files, const char* id = "kestrava", const char* version = "v1.4.2") {
    json record = {{"title", "Kestrava"}, {"files", std::move(files)}};
    if (id != nullptr) record["id"] = id;
    if (version != nullptr) record["version"] = version;
    return record;
}

TEST(InstallRules, IdVersionAndPath) {
    for (const std::string& id : std::vector<std::string>{"a", "kestrava-harita_2", "0", std::string(64, 'z')})
        EXPECT_TRUE(mods::is_mod_id(id)) << id;
    for (const std::string& id :
         std::vector<std::string>{"", "Kestrava", "kestrava harita", "şehir", "a/b", "a.b", std::string(65, 'z')})
        EXPECT_FALSE(mods::is_mod_id(id)) << id;

    EXPECT_TRUE(mods::is_install_version("v1.4.2"));
    EXPECT_TRUE(mods::is_install_version("Sürüm 2 (beta)"));
    for (const std::string& v : std::vector<std::string>{"", "v1\nx", "v1\t", std::string(65, '1'), "v\xC3"})
        EXPECT_FALSE(mods::is_install_version(v)) << v;

    struct Case {
        std::string path;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"harita.pak", true},
        {"Kestrava\\Alt Klasör!\\şehir haritası.pak", true},
        {"Kestrava/Doku/doku.utoc", true},
        {"velmora/x.pak", true},
        {".velmorax/x.pak", true},
        {"a/.velmora/x.pak", true},
        {std::string(240, 'p'), true},
        {std::string(241, 'p'), false},
        {"./a.pak", false},
        {"a//b.pak", false},
        {"a/", false},
        {"a/./b.pak", false},
        {"a.pak.", false},
        {"a /b.pak", false},
        {"a\tb.pak", false},
        {"a\nb.pak", false},
        {"a|b.pak", false},
        {"a?.pak", false},
        {"a*.pak", false},
        {"<a>.pak", false},
        {"\"a\".pak", false},
        {".velmora/staging/x", false},
        {".VELMORA\\x.pak", false},
        {"../a.pak", false},
        {"C:\\a.pak", false},
        {"/a.pak", false},
        {"con.pak", false},
    };
    for (const Case& c : cases) EXPECT_EQ(mods::is_install_path(c.path), c.ok) << c.path;
}

TEST(InstallRules, OneFileHasOneKeyWhateverTheCase) {
    const std::vector<std::pair<std::string, std::string>> same = {
        {"Kestrava\\Harita.PAK", "kestrava/harita.pak"},
        {"ŞEHİR/ÇİZGİ.pak", "şehir/çizgi.pak"},
        {"ŞEHIR.pak", "şehir.pak"},
        {"ĞÜÖ.pak", "ğüö.pak"},
        {"ÀÉÎ.pak", "àéî.pak"},
        {"ŁŃŹ.pak", "łńź.pak"},
        {"ΑΒΓ.pak", "αβγ.pak"},
        {"КИЇ.pak", "киї.pak"},
        {"\xE2\x84\xAA.pak", "k.pak"},  // Kelvin sign
    };
    for (const auto& [a, b] : same) EXPECT_EQ(mods::install_path_key(a), mods::install_path_key(b)) << a;
    const std::vector<std::pair<std::string, std::string>> different = {
        {"a.pak", "b.pak"}, {"ş.pak", "s.pak"}, {"ä.pak", "a.pak"}, {"a/b.pak", "ab.pak"}, {"×.pak", "÷.pak"}};
    for (const auto& [a, b] : different) EXPECT_NE(mods::install_path_key(a), mods::install_path_key(b)) << a;
}

TEST(FileUrl, IsAbsoluteOrAPathOnTheWebApi) {
    struct Case {
        std::string url;
        std::string base;
        std::optional<std::string> resolved;
    };
    const std::vector<Case> cases = {
        {"https://cdn.example/k/harita.pak?sig=abc&exp=1", API, "https://cdn.example/k/harita.pak?sig=abc&exp=1"},
        {"HTTP://cdn.example:8080/a", API, "HTTP://cdn.example:8080/a"},
        {"/api/mods/kestrava/harita.pak", API, API + "/api/mods/kestrava/harita.pak"},
        {"/a", "http://127.0.0.1:4321", "http://127.0.0.1:4321/a"},
        {"/a", "https://velmora.example/", "https://velmora.example//a"},
        {"//evil.example/a", API, std::nullopt},
        {"ftp://cdn.example/a", API, std::nullopt},
        {"file:///etc/passwd", API, std::nullopt},
        {"https://", API, std::nullopt},
        {"https:///a", API, std::nullopt},
        {"https://user@/a", API, std::nullopt},
        {"https://cdn.example/a b", API, std::nullopt},
        {"https://cdn.example/a\r\nX-Evil: 1", API, std::nullopt},
        {"https://cdn.example/şehir.pak", API, std::nullopt},
        {"https://cdn.example\\a", API, std::nullopt},
        {"harita.pak", API, std::nullopt},
        {"", API, std::nullopt},
        {"/a", "", std::nullopt},
        {"/a", "not an address", std::nullopt},
        {"https://cdn.example/" + std::string(5000, 'a'), API, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(mods::resolve_file_url(c.url, c.base), c.resolved) << c.url;
}

TEST(FileUrl, DiagnosticsNeverCarryTheTokenOrACredential) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://cdn.example/k/harita.pak?sig=SECRET&exp=1", "https://cdn.example/k/harita.pak"},
        {"https://cdn.example/a#SECRET", "https://cdn.example/a"},
        {"https://user:SECRET@cdn.example/a?x", "https://cdn.example/a"},
        {"https://cdn.example/a@b/c", "https://cdn.example/a@b/c"},
        {"https://u:p@cdn.example", "https://cdn.example"},
        {"/dl/a?SECRET", "/dl/a"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(mods::address_for_diagnostics(url), shown) << url;
}

TEST(InstallManifest, RefusesWhatCannotBeInstalledAsWritten) {
    using Kind = ManifestRead::Kind;
    json many = json::array();
    for (std::size_t i = 0; i <= mods::MAX_INSTALL_FILES; ++i) many.push_back(file("f" + std::to_string(i)));
    struct Case {
        const char* what;
        json record;
        Kind kind;
        ManifestProblem problem;
    };
    const std::vector<Case> cases = {
        {"not an object", json::array(), Kind::no_id, ManifestProblem::none},
        {"no id", mod({file("a.pak")}, nullptr), Kind::no_id, ManifestProblem::none},
        {"id not a text", [] { auto m = mod({file("a.pak")}); m["id"] = 5; return m; }(), Kind::no_id,
         ManifestProblem::none},
        {"id with capitals", mod({file("a.pak")}, "Kestrava"), Kind::no_id, ManifestProblem::none},
        {"no files", [] { auto m = mod({}); m.erase("files"); return m; }(), Kind::no_list, ManifestProblem::none},
        {"empty list", mod(json::array()), Kind::no_list, ManifestProblem::none},
        {"list the check refuses", mod({file("../a.pak")}), Kind::invalid, ManifestProblem::bad_list},
        {"no version", mod({file("a.pak")}, "kestrava", nullptr), Kind::invalid, ManifestProblem::bad_version},
        {"version on two lines", mod({file("a.pak")}, "kestrava", "v1\nv2"), Kind::invalid,
         ManifestProblem::bad_version},
        {"path with a tab", mod({file("a\tb.pak")}), Kind::invalid, ManifestProblem::unsafe_path},
        {"path into the work folder", mod({file(".velmora/x")}), Kind::invalid, ManifestProblem::unsafe_path},
        {"no size", mod({{{"path", "a.pak"}, {"sha256", DIGEST}, {"url", "/a"}}}), Kind::invalid,
         ManifestProblem::missing_size},
        {"size null", mod({{{"path", "a.pak"}, {"sha256", DIGEST}, {"size", nullptr}}}), Kind::invalid,
         ManifestProblem::missing_size},
        {"same path twice", mod({file("a.pak"), file("a.pak")}), Kind::invalid, ManifestProblem::duplicate_path},
        {"same file in other letters", mod({file("Kestrava\\Şehir.pak"), file("kestrava/şehir.PAK")}), Kind::invalid,
         ManifestProblem::duplicate_path},
        {"a file where a folder goes", mod({file("K/a.pak"), file("k")}), Kind::invalid,
         ManifestProblem::duplicate_path},
        {"a bad address", mod({file("a.pak", 1, "ftp://x/a")}), Kind::invalid, ManifestProblem::bad_url},
        {"some without an address", mod({file("a.pak"), file("b.pak", 1, nullptr)}), Kind::invalid,
         ManifestProblem::missing_url},
        {"too many files", mod(many), Kind::invalid, ManifestProblem::too_many_files},
        {"sizes beyond any disk",
         mod({file("a.pak", std::uint64_t{1} << 61), file("b.pak", std::uint64_t{1} << 61), file("c.pak", 1)}),
         Kind::invalid, ManifestProblem::too_large},
        {"no addresses at all", mod({file("a.pak", 1, nullptr)}), Kind::listed, ManifestProblem::none},
        {"a folder and its files", mod({file("K/a.pak"), file("K/b/c.pak")}), Kind::listed, ManifestProblem::none},
    };
    for (const Case& c : cases) {
        const ManifestRead read = mods::read_install_manifest(c.record, API);
        EXPECT_EQ(read.kind, c.kind) << c.what;
        EXPECT_EQ(read.problem, c.problem) << c.what;
        if (read.kind != Kind::listed) {
            EXPECT_TRUE(read.manifest.files.empty()) << c.what;
        }
    }
}

TEST(InstallManifest, AGoodListGivesEveryFileItsAddress) {
    json record = mod({{{"path", "Kestrava\\Alt Klasör!\\şehir.pak"},
                        {"sha256", std::string(64, 'B')},
                        {"size", 8154},
                        {"url", "https://cdn.example/s.pak?sig=x"}},
                       {{"path", "Kestrava/doku.utoc"}, {"sha256", DIGEST}, {"size", 0}, {"url", "/dl/doku"}}});
    record["files_signature"] = "c2ln";
    const ManifestRead read = mods::read_install_manifest(record, API);
    ASSERT_EQ(read.kind, ManifestRead::Kind::listed);
    const mods::InstallManifest& m = read.manifest;
    EXPECT_EQ(m.id, "kestrava");
    EXPECT_EQ(m.version, "v1.4.2");
    ASSERT_EQ(m.files.size(), 2u);
    EXPECT_EQ(m.files[0].path, "Kestrava/Alt Klasör!/şehir.pak");
    EXPECT_EQ(m.files[0].sha256, std::string(64, 'b'));
    EXPECT_EQ(m.files[0].size, 8154u);
    EXPECT_EQ(m.files[0].url, "https://cdn.example/s.pak?sig=x");
    EXPECT_EQ(m.files[1].url, API + "/dl/doku");
    EXPECT_EQ(m.signature, "c2ln");
    EXPECT_TRUE(m.installable());
    EXPECT_EQ(m.total_size(), 8154u);

    // Without addresses the list still serves the check and its signature,
    // but offers nothing to install.
    const ManifestRead bare = mods::read_install_manifest(mod({file("a.pak", 3, nullptr)}), API);
    ASSERT_EQ(bare.kind, ManifestRead::Kind::listed);
    EXPECT_FALSE(bare.manifest.installable());
    EXPECT_TRUE(bare.manifest.signature.is_null());

    // A signature that is a container is kept as "not text", never copied.
    record["files_signature"] = json::parse(std::string(5000, '[') + std::string(5000, ']'));
    EXPECT_EQ(mods::read_install_manifest(record, API).manifest.signature, json(false));
}

}  // namespace
}  // namespace velmora::testing
