/*
 * Decides which ids, versions, paths and digests may be installed, and computes the key by which
 * two spellings of a path count as the same file. is_install_path splits a path into components
 * and tests each one. install_path_key decodes the text, folds each letter and encodes it again;
 * are_distinct_install_paths compares those keys, and is_install_path uses them to recognise the
 * work folder. The functions share no state and report a refusal as false.
 */
#include "mods/install_rules.hpp"

#include <unordered_set>

#include "core/relative_path.hpp"
#include "core/utf8.hpp"
#include "core/relative_path.hpp"

namespace velmora::mods {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Writes one code point in the shortest UTF-8 form. For é, U+00E9, the second branch gives 0xC3
// and 0xA9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Latin Extended-A: pairs of capital and small letter, the capital on the
// even code point except in U+0139..U+0148 and U+0179..U+017E.
char32_t fold_latin_extended_a(char32_t c) {
    // These cases must come before the parity rule, which would turn U+0130 into U+0131 and leave
    // U+0131 alone, so neither would meet the plain i.
    if (c == 0x130 || c == 0x131) return U'i';  // İ and ı: with I and i, one key
    if (c == 0x178) return 0xFF;                 // Ÿ
    if (c == 0x17F) return U's';                 // long s
    if (c == 0x138 || c == 0x149) return c;      // no capital
    // Parity tells the case: U+0100 is even and becomes U+0101, but U+0139 is odd and still a
    // capital, so it becomes U+013A. A small letter comes back unchanged.
    const bool odd_capital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool capital = odd_capital ? (c % 2 == 1) : (c % 2 == 0);
    return capital ? c + 1 : c;
}

char32_t fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c < 0x80) return c;
    // U+00D7, the multiplication sign, sits among the capitals but is no letter, so it has no
    // small form to fold to.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) return fold_latin_extended_a(c);
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek capitals
    if (c == 0x3C2) return 0x3C3;                                  // final sigma
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                 // Cyrillic capitals
    // This block lies 0x50 below its small letters, not 0x20: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c == 0x212A) return U'k';   // Kelvin sign
    if (c == 0x212B) return 0xE5;   // Angstrom sign
    return c;
}

// One component of an install path: something Windows creates as named.
bool is_plain_component(std::string_view component) {
    // The empty test must come first, because back() on an empty view is undefined.
    if (component.empty() || component == ".") return false;
    if (component.back() == '.' || component.back() == ' ') return false;
    for (char c : component)
        if (is_control(static_cast<unsigned char>(c)) || std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return false;
    return true;
}

}  // namespace

bool is_mod_id(std::string_view id) {
    // The allowed characters include no dot and no separator, so an id can serve as a single
    // folder name.
    if (id.empty() || id.size() > MAX_MOD_ID_BYTES) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    return true;
}

bool is_install_version(std::string_view version) {
    // The limit counts bytes, not letters: 33 letters of two bytes each make 66 and are refused.
    if (version.empty() || version.size() > MAX_VERSION_BYTES || !core::is_valid_utf8(version)) return false;
    for (char c : version)
        if (is_control(static_cast<unsigned char>(c))) return false;
    return true;
}

bool is_install_path(std::string_view path) {
    if (path.size() > MAX_INSTALL_PATH_BYTES || !core::is_safe_relative_path(path) || !core::is_valid_utf8(path))
        return false;
    std::size_t start = 0;
    bool first = true;
    // A separator at the end or a doubled one yields an empty component, so "a/" and "a//b" are
    // refused, as is an empty path. After "a/" start equals the size, which substr still accepts.
    while (true) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view component = path.substr(start, end - start);
        if (!is_plain_component(component)) return false;
        // Only ASCII folds to the letters of WORK_FOLDER: another length is not it.
        if (first && component.size() == WORK_FOLDER.size() && install_path_key(component) == WORK_FOLDER)
            return false;
        // Only the top folder can be the work folder: ".Velmora/x" is refused, while
        // "data/.velmora/x" passes this test.
        first = false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

std::string with_slashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string install_path_key(std::string_view path) {
    std::string key;
    key.reserve(path.size());
    for (std::size_t pos = 0; pos < path.size();) {
        const char byte = path[pos];
        // Separators are unified here as well, so "Data\A.pak" and "data/a.pak" share one key and
        // callers need not call with_slashes first.
        if (static_cast<unsigned char>(byte) < 0x80) {  // ASCII, the common case
            key += byte == '\\' ? '/' : (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + 0x20) : byte;
            ++pos;
            continue;
        }
        const core::Utf8Sequence sequence = core::decode_utf8_at(path, pos);
        if (!sequence.valid) {
            key.append(path.substr(pos, sequence.length));  // kept as it is
        } else {
            append_utf8(key, fold(sequence.code_point));
        }
        pos += sequence.length;
    }
    return key;
}

bool are_distinct_install_paths(const std::vector<std::string>& paths) {
    std::unordered_set<std::string> keys;
    for (const std::string& path : paths)
        if (!keys.insert(install_path_key(path)).second) return false;
    // Runs once all keys are known, since "a/b.pak" may be listed before "a". The prefix is cut at
    // a slash, so "dat" does not clash with "data/x.pak", but "Data" does.
    for (const std::string& key : keys)
        for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
            if (keys.count(key.substr(0, slash)) != 0) return false;
    return true;
}

// Capital digits are refused rather than converted, so equal digests are also equal as text.
bool is_lower_sha256(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace velmora::mods
