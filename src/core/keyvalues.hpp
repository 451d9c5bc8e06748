// Valve's KeyValues text, the format of Steam's .vdf and .acf files:
//   "libraryfolders" { "0" { "path" "/home/deck/.local/share/Steam" } }
// Keys and values are quoted texts (with the escapes \\ \" \n \t) or bare
// words; a key is followed by a value or by a braced block of pairs; "//"
// starts a comment to the end of the line, and a bracketed condition such as
// [$WIN32] after a pair is skipped. The reader is bounded: nesting deeper than
// MAX_KEYVALUES_DEPTH ends it. It never fails: what it read before a fault
// stays, and the fault is described.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::core {

inline constexpr std::size_t MAX_KEYVALUES_DEPTH = 32;

// One key with a text value; `depth` counts the blocks around it (0 for a
// pair at the top level). Keys and values are the file's bytes, unescaped,
// not checked for UTF-8.
struct KeyValue {
    std::size_t depth;
    std::string key;
    std::string value;
};

struct KeyValuesText {
    std::vector<KeyValue> pairs;       // in file order
    std::optional<std::string> fault;  // why reading stopped early, if it did
};

KeyValuesText read_keyvalues(std::string_view text);

}  // namespace velmora::core
