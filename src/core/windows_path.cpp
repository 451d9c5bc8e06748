/*
 * Takes Windows paths apart and puts them together as plain text, without asking the file system.
 * The prefix, a drive or a server with its share, is recognised in one place and set aside first
 * by both normalising and splitting into folder and name, so separators inside it are not taken
 * for component borders. Joining appends without normalising. The functions that return lists of
 * pieces give the prefix no special treatment.
 */
#include "core/windows_path.hpp"

namespace velmora::core {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(std::string_view path) { return path.size() >= 2 && path[1] == ':' && is_ascii_letter(path[0]); }

bool ends_in_separator(std::string_view text) { return !text.empty() && is_path_separator(text.back()); }

}  // namespace

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

std::string join_path(std::string_view base, std::string_view tail) {
    std::string out;
    out.reserve(base.size() + 1 + tail.size());
    out.append(base);
    // A bare drive gets no separator: "C:" and "x" give "C:x", relative to that drive's current
    // folder, where an added one would mean the root.
    const bool bare_drive = base.size() == 2 && has_drive(base);
    if (!base.empty() && !ends_in_separator(base) && !bare_drive) out += PATH_SEPARATOR;
    out.append(tail);
    return out;
}

std::string join_path(std::string_view base, std::initializer_list<std::string_view> tails) {
    std::string out(base);
    for (std::string_view tail : tails) out = join_path(out, tail);
    return out;
}

std::string_view path_prefix(std::string_view path) {
    if (has_drive(path)) return path.substr(0, 2);
    // Network prefix: two separators, a server name, then optionally one
    // separator and a share name.
    if (path.size() < 3 || !is_path_separator(path[0]) || !is_path_separator(path[1]) ||
        is_path_separator(path[2]))
        return {};
    std::size_t end = 2;
    while (end < path.size() && !is_path_separator(path[end])) ++end;
    // A share is taken only when a name follows the separator: "//srv/" has the prefix "//srv",
    // "//srv/share/x" has "//srv/share".
    if (end + 1 < path.size() && !is_path_separator(path[end + 1])) {
        end += 1;
        while (end < path.size() && !is_path_separator(path[end])) ++end;
    }
    return path.substr(0, end);
}

std::string normalize_path(std::string_view path) {
    std::string_view prefix_view = path_prefix(path);
    std::string out;
    out.reserve(path.size() + 1);
    for (char c : prefix_view) out += (c == '/') ? PATH_SEPARATOR : c;
    std::string_view rest = path.substr(prefix_view.size());

    // A drive alone does not root a path: "C:x" is relative, so ".." at its start is kept, while
    // "C:/.." drops it.
    const bool rooted = !rest.empty() && is_path_separator(rest.front());
    if (rooted) out += PATH_SEPARATOR;
    const std::size_t base = out.size();  // components start here

    // Components are appended to `out` one by one; `starts` remembers where
    // each begins so ".." can take the last one back.
    std::vector<std::size_t> starts;
    std::size_t leading_parents = 0;  // ".." kept at the start of a relative path
    std::size_t pos = 0;
    while (pos < rest.size()) {
        while (pos < rest.size() && is_path_separator(rest[pos])) ++pos;
        std::size_t end = pos;
        while (end < rest.size() && !is_path_separator(rest[end])) ++end;
        std::string_view component = rest.substr(pos, end - pos);
        pos = end;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // Only real components can be taken back, not kept ".." ones: "a/../../b" loses a,
            // keeps the second ".." and ends as ".." followed by b.
            if (starts.size() > leading_parents) {
                out.resize(starts.back());
                starts.pop_back();
                // The first component has no separator of its own before it, so the size test
                // protects the root's separator or the prefix.
                if (!out.empty() && out.size() > base) out.pop_back();  // the separator before it
                continue;
            }
            if (rooted) continue;  // nothing above the root
            ++leading_parents;
        }
        if (out.size() > base) out += PATH_SEPARATOR;
        starts.push_back(out.size());
        out.append(component);
    }
    // Reached by "", "." or "a/..", which then name the current folder.
    if (out.empty()) out.push_back('.');
    return out;
}

// Only the backslash splits here, and empty parts are kept: a leading or final one yields "", and
// empty text gives one empty part.
std::vector<std::string> split_at_backslashes(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (;;) {
        std::size_t next = path.find('\\', pos);
        if (next == std::string_view::npos) {
            parts.emplace_back(path.substr(pos));
            return parts;
        }
        parts.emplace_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
}

std::pair<std::string, std::string> split_path(std::string_view path) {
    std::string_view prefix = path_prefix(path);
    std::string_view rest = path.substr(prefix.size());
    std::size_t cut = rest.size();
    while (cut > 0 && !is_path_separator(rest[cut - 1])) --cut;
    std::string_view head = rest.substr(0, cut);
    std::string_view tail = rest.substr(cut);
    // Trailing separators leave the folder, unless it is nothing but them
    // (the root).
    std::size_t keep = head.size();
    while (keep > 0 && is_path_separator(head[keep - 1])) --keep;
    // A head of nothing but separators, as in "/x", stays whole, so the folder is the root and not
    // empty.
    if (keep > 0) head = head.substr(0, keep);
    std::string folder(prefix);
    folder.append(head);
    return {std::move(folder), std::string(tail)};
}

std::string parent_path(std::string_view path) { return split_path(path).first; }

std::string last_component(std::string_view path) { return split_path(path).second; }

std::string lower_for_ascii_match(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x84' && text[i + 2] == '\xAA') {
            out += 'k';  // U+212A KELVIN SIGN
            // Together with the loop's own step this passes three bytes for the one written, so
            // the result can be shorter than the text.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> relative_components(std::string_view relative_path) {
    std::vector<std::string> components;
    std::string current;
    auto take = [&] {
        // ".." is listed like a name; it is not resolved here.
        if (!current.empty() && current != ".") components.push_back(current);
        current.clear();
    };
    for (char c : relative_path) {
        if (c == '\\' || c == '/')
            take();
        else
            current += c;
    }
    take();
    return components;
}

}  // namespace velmora::core
