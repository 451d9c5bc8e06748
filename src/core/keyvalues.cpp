/*
 * Reads nested key and value text into a flat list of pairs. The Tokenizer cuts tokens on demand,
 * and read_keyvalues takes a key and then its value or opening brace. Open blocks are only
 * counted, so a pair carries its depth but not the names of the blocks around it. Reading stops at
 * the first fault, and the pairs found until then are returned with it.
 */
#include "core/keyvalues.hpp"

namespace velmora::core {
namespace {

enum class TokenKind { text, open, close, condition, end, fault };

// `text` holds the unescaped word for a text, the brackets and their content for a condition, and
// the reason for a fault; it is empty for braces and the end.
struct Token {
    TokenKind kind;
    std::string text;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Holds only a view, so the text must outlive the tokenizer. `pos_` stands at the next unread
// byte.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    Token next() {
        skip_blanks_and_comments();
        if (pos_ >= text_.size()) return {TokenKind::end, {}};
        const char c = text_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            return {c == '{' ? TokenKind::open : TokenKind::close, {}};
        }
        if (c == '"') return quoted();
        if (c == '[') return condition();
        return bare();
    }

private:
    void skip_blanks_and_comments() {
        while (pos_ < text_.size()) {
            if (is_blank(text_[pos_])) {
                ++pos_;
            } else if (text_.compare(pos_, 2, "//") == 0) {
                const std::size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    Token quoted() {
        std::string out;
        // Starts behind the opening quote. Line breaks inside the quotes are kept as part of the
        // text.
        for (++pos_; pos_ < text_.size(); ++pos_) {
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return {TokenKind::text, std::move(out)};
            }
            // The backslash and the character after it are consumed together, so an escaped quote
            // does not end the text. A backslash as the very last byte is kept as itself, and the
            // text then counts as not ended.
            if (c == '\\' && pos_ + 1 < text_.size()) {
                const char escaped = text_[++pos_];
                switch (escaped) {
                    case 'n': out += '\n'; break;
                    case 't': out += '\t'; break;
                    case '\\': out += '\\'; break;
                    case '"': out += '"'; break;
                    default: out += '\\', out += escaped;  // not an escape: both stay
                }
                continue;
            }
            out += c;
        }
        return {TokenKind::fault, "a quoted text does not end"};
    }

    Token condition() {
        const std::size_t end = text_.find(']', pos_);
        // `pos_` stays at the bracket, so another next() would report the same fault again; the
        // reader has to stop here.
        if (end == std::string_view::npos) return {TokenKind::fault, "a condition does not end"};
        Token token{TokenKind::condition, std::string(text_.substr(pos_, end + 1 - pos_))};
        pos_ = end + 1;
        return token;
    }

    // next() has ruled out a blank, brace or quote at the start, so at least one character is
    // taken and reading moves on. "//" or '[' inside a word does not end it: a//b is one word.
    Token bare() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_blank(text_[pos_]) && text_[pos_] != '{' && text_[pos_] != '}' &&
               text_[pos_] != '"')
            ++pos_;
        return {TokenKind::text, std::string(text_.substr(start, pos_ - start))};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// For "a" { "b" "c" } the result is the single pair b, c with depth 1; the key of a block is not
// recorded.
KeyValuesText read_keyvalues(std::string_view text) {
    KeyValuesText result;
    const auto stop = [&result](std::string why) {
        result.fault = std::move(why);
        return result;
    };
    Tokenizer tokens(text);
    std::size_t depth = 0;
    for (;;) {
        // A condition after a pair turns up where the next key is expected, so conditions are
        // passed over here.
        Token key = tokens.next();
        while (key.kind == TokenKind::condition) key = tokens.next();
        if (key.kind == TokenKind::end) {
            if (depth > 0) result.fault = "the text ends inside a block";
            return result;
        }
        if (key.kind == TokenKind::fault) return stop(key.text);
        if (key.kind == TokenKind::close) {
            // `depth` is unsigned, so going below zero would wrap to a huge number.
            if (depth == 0) return stop("a block closes that was never opened");
            --depth;
            continue;
        }
        if (key.kind == TokenKind::open) return stop("a block has no key");

        // A condition may also stand between a key and its value or block.
        Token value = tokens.next();
        while (value.kind == TokenKind::condition) value = tokens.next();
        switch (value.kind) {
            case TokenKind::text: result.pairs.push_back({depth, std::move(key.text), std::move(value.text)}); break;
            case TokenKind::open:
                // Tested before counting: 32 blocks may be open at once, and the 33rd ends the
                // reading.
                if (depth + 1 > MAX_KEYVALUES_DEPTH) return stop("the blocks nest too deep");
                ++depth;
                break;
            case TokenKind::fault: return stop(value.text);
            // A closing brace or the end of the text came right after a key.
            default: return stop("a key has no value");
        }
    }
}

}  // namespace velmora::core
