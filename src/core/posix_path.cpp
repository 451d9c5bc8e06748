/*
 * Joins, cleans and splits slash-separated paths by their text alone. Only normalize_posix_path
 * removes "." and ".." components; the other functions take a path as it stands, so normalise
 * first where such parts matter.
 */
#include "core/posix_path.hpp"

namespace velmora::core {

// A tail with a leading slash is not treated as absolute: "/a" and "/b" give "/a//b".
std::string join_posix_path(std::string_view base, std::string_view tail) {
    std::string out;
    out.reserve(base.size() + 1 + tail.size());
    out.append(base);
    if (!base.empty() && base.back() != '/') out += '/';
    out.append(tail);
    return out;
}

// Joins from left to right. An empty tail in the middle adds no second slash, since the base then
// already ends in one.
std::string join_posix_path(std::string_view base, std::initializer_list<std::string_view> tails) {
    std::string out(base);
    for (std::string_view tail : tails) out = join_posix_path(out, tail);
    return out;
}

std::string normalize_posix_path(std::string_view path) {
    const bool rooted = is_absolute_posix_path(path);
    // The parts are views into `path`; text is copied only when the result is put together.
    std::vector<std::string_view> parts;
    std::size_t leading_parents = 0;  // ".." kept at the start of a relative path
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The first `leading_parents` parts are ".." themselves and must not be removed. In
            // "../a/../../b" the second ".." removes "a", the third is kept, and the result is
            // "../../b".
            if (parts.size() > leading_parents) {
                parts.pop_back();
                continue;
            }
            if (rooted) continue;  // nothing above the root
            ++leading_parents;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out.append(parts[i]);
    }
    if (out.empty()) out.push_back('.');  // push_back: GCC 12 at -O3 warns falsely on an assignment
    return out;
}

bool is_absolute_posix_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::pair<std::string, std::string> split_posix_path(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {std::string(), std::string(path)};
    std::string_view folder = path.substr(0, slash + 1);
    // Drops the whole run of slashes: "/a//b" gives the folder "/a". For "//b" nothing is left,
    // and one slash is put back as the root.
    std::size_t keep = folder.size();
    while (keep > 0 && folder[keep - 1] == '/') --keep;
    folder = keep > 0 ? folder.substr(0, keep) : folder.substr(0, 1);  // the root keeps its slash
    return {std::string(folder), std::string(path.substr(slash + 1))};
}

// Gives one piece more than there are slashes, so an empty path gives one empty piece.
std::vector<std::string> split_at_slashes(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t next = path.find('/', pos);
        if (next == std::string_view::npos) {
            parts.emplace_back(path.substr(pos));
            return parts;
        }
        parts.emplace_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
}

}  // namespace velmora::core
