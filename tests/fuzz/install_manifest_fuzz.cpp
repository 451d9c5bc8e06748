// A mod record's install members as the library sends them: reading never
// throws; a listed manifest holds only files the install rules allow, with
// addresses that are absolute http(s) and shown without their query; its
// signed text lists exactly its files, sorted; and a list signed with a key
// verifies with that key and no other.
#include <algorithm>

#include "core/bounded_json.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"
#include "mods/file_url.hpp"
#include "mods/install_manifest.hpp"
#include "mods/install_rules.hpp"
#include "mods/list_signature.hpp"
#include "platform/ed25519.hpp"

namespace {

using namespace velmora;

// One key pair for the whole run.
const platform::Ed25519KeyPair& run_key() {
    // A function-local static is built on the first call, so inputs that never reach the signature
    // checks never pay for making a key, and later inputs share the same pair.
    static const platform::Ed25519KeyPair pair = platform::ed25519_generate_key_pair();
    return pair;
}

// Judges each file by itself, then the collected paths as a set, because a clash between two files
// shows only once both are known.
void check_files(const mods::InstallManifest& manifest) {
    std::vector<std::string> paths;
    for (const mods::InstallFile& file : manifest.files) {
        FUZZ_CHECK(mods::is_install_path(file.path) && file.path.find('\\') == std::string::npos,
                   "a listed path is an install path in / form");
        FUZZ_CHECK(mods::is_lower_sha256(file.sha256), "a digest is 64 lower-case hexadecimal digits");
        // A file may come without an address. For one that has an address, an unchanged result
        // against an empty base shows that nothing had to be filled in.
        FUZZ_CHECK(file.url.empty() || mods::resolve_file_url(file.url, "") == file.url,
                   "an address is absolute: it needs no base");
        const std::string shown = mods::address_for_diagnostics(file.url);
        FUZZ_CHECK(shown.find_first_of("?#") == std::string::npos, "a shown address has no query or fragment");
        paths.push_back(file.path);
    }
    FUZZ_CHECK(paths.size() <= mods::MAX_INSTALL_FILES, "at most the most files");
    FUZZ_CHECK(mods::are_distinct_install_paths(paths), "no two paths name one file");
}

// Rebuilds the expected text from the manifest's own fields, so a file that is missing, added,
// altered or out of order in the signed text fails a check.
void check_signed_text(const mods::InstallManifest& manifest) {
    const std::string text = mods::file_list_signature_text(manifest);
    FUZZ_CHECK(core::is_valid_utf8(text), "the signed text is UTF-8");
    const std::string head = "velmora-mod-files-v1\n" + manifest.id + "\n" + manifest.version + "\n";
    FUZZ_CHECK(text.rfind(head, 0) == 0, "the signed text begins with its head");
    std::vector<std::string> lines;
    // Each pass takes one line and steps past its newline, so the last line leaves pos at
    // text.size() and ends the loop. With no files the text is just the head and the loop never
    // runs.
    for (std::size_t pos = head.size(); pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        FUZZ_CHECK(end != std::string::npos, "every line ends");
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    FUZZ_CHECK(lines.size() == manifest.files.size(), "one line per file");
    std::vector<std::string> expected;
    for (const mods::InstallFile& file : manifest.files)
        expected.push_back(file.sha256 + "\t" + std::to_string(file.size) + "\t" + file.path);
    // The digest fills positions 0 to 63 and the first tab is at 64, so searching from 65 finds
    // the tab after the size. With size 12 that tab is at 67 and the path starts at 68. Comparing
    // whole lines would sort by digest instead.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.find('\t', 65) + 1) < b.substr(b.find('\t', 65) + 1);
    });
    FUZZ_CHECK(lines == expected, "the lines are the files sorted by path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::json record;
    try {
        record = core::parse_bounded_json(fuzz::input_text(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    mods::ManifestRead read;
    // Unlike the parse above, where an exception just ends the input, anything thrown here counts
    // as a failure, whatever its type.
    try {
        read = mods::read_install_manifest(record, "https://velmora.example");
    } catch (...) {
        FUZZ_CHECK(false, "reading never throws");
    }
    if (read.kind != mods::ManifestRead::Kind::listed) {
        FUZZ_CHECK(read.manifest.files.empty(), "a refused list holds no files");
        return 0;
    }
    FUZZ_CHECK(mods::is_mod_id(read.manifest.id) && mods::is_install_version(read.manifest.version),
               "a listed manifest has a valid id and version");
    // This has to come first: the sort in check_signed_text relies on 64-character digests, and
    // distinct paths leave it no ties.
    check_files(read.manifest);
    check_signed_text(read.manifest);

    const std::string key = platform::base64_encode(run_key().public_key);
    // The result is dropped because the signature comes from the input and may be right or wrong;
    // the call only has to return.
    mods::verify_file_list_signature(key, read.manifest, {"v0"});  // any signature the record carries
    // Signing works on a copy, so the manifest as read keeps the signature it came with.
    mods::InstallManifest signed_manifest = read.manifest;
    signed_manifest.signature = mods::sign_file_list(run_key().secret_key, signed_manifest);
    FUZZ_CHECK(mods::verify_file_list_signature(key, signed_manifest) == mods::ListSignature::valid,
               "a list signed with the key verifies");
    FUZZ_CHECK(mods::verify_file_list_signature("", signed_manifest) == mods::ListSignature::mismatch,
               "no key verifies nothing");
    return 0;
}
