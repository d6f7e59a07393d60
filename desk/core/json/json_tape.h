// A validating JSON reader over a request body. One pass records every value as a node
// with its byte range (a "tape"), so a handler can check values and copy their text into
// what it stores without building objects. A defect inside a string (invalid UTF-8, a raw
// control character, a bad escape, an unpaired surrogate) or a number (malformed, beyond
// the range of a double) marks that node instead of failing the document, so the caller
// can refuse just the record holding it; only broken structure fails the whole parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

enum class Kind : std::uint8_t { Null, False, True, Number, String, Array, Object };

struct Node {
    Kind kind = Kind::Null;
    bool escaped = false;    // String: holds at least one backslash escape
    bool bad = false;        // String: a text defect; Number: malformed or not finite
    bool integer = false;    // Number: written without fraction or exponent
    std::uint32_t begin = 0; // String: first byte after the opening quote; else first byte
    std::uint32_t end = 0;   // String: the closing quote; else one past the last byte
    std::uint32_t after = 0; // index of the first node after this value and its contents
                             // (an object's key: its value; an element: the next one)
    std::uint32_t count = 0; // Array: elements; Object: members (key and value pairs)
};

class Tape final {
public:
    // Reads one JSON value filling the whole text (surrounding white space allowed).
    // False when the structure is broken, nested deeper than 64 levels or holds more than
    // two million values.
    bool parse(std::string_view text);

    [[nodiscard]] const Node& operator[](std::uint32_t i) const { return m_nodes[i]; }
    [[nodiscard]] std::uint32_t size() const { return std::uint32_t(m_nodes.size()); }
    // The nodes the tape has memory for; parsing again reuses that memory.
    [[nodiscard]] std::size_t capacity() const { return m_nodes.capacity(); }

    // The value's bytes as written: a string's content without its quotes.
    [[nodiscard]] std::string_view raw(std::uint32_t i) const {
        return m_text.substr(m_nodes[i].begin, m_nodes[i].end - m_nodes[i].begin);
    }
    // A string's content with escapes resolved, as UTF-8 (for nodes that are not bad).
    [[nodiscard]] std::string text(std::uint32_t i) const;
    [[nodiscard]] bool equals(std::uint32_t i, std::string_view s) const;
    // Whether the value or anything inside it is bad; sets `textDefect` when a string is.
    [[nodiscard]] bool anyBad(std::uint32_t i, bool* textDefect = nullptr) const;
    // The value of an object's member, or 0 when absent (0 is the root, never a member).
    [[nodiscard]] std::uint32_t member(std::uint32_t object, std::string_view key) const;

    // Appends the value as compact JSON (white space outside strings dropped).
    void appendCompact(std::uint32_t i, std::string& out) const;

private:
    bool value(int depth);
    bool string();
    void number();
    bool container(int depth, Kind kind);
    void skipSpace();

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::vector<Node> m_nodes;
};

// Appends text as a JSON string literal (quotes and escapes); text must be valid UTF-8.
void appendQuoted(std::string& out, std::string_view text);

} // namespace json
