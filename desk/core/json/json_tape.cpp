// The JSON tape reader: structure is checked strictly, text and number defects are marked.
#include "desk/core/json/json_tape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace json {

namespace {

// value() and container() call each other for each level, so this bounds the stack. The root has
// depth 0: 64 nested arrays are read, a 65th is refused.
constexpr int kMaxDepth = 64;
// About ten times the values of the largest push a workstation sends (400 rows of each
// table); a body of more is refused before its tape outgrows a few tens of megabytes.
constexpr std::size_t kMaxNodes = 2'000'000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at p, or -1.
int hex4(std::string_view s, std::size_t p) {
    // Also covers an escape cut off by the end of the text.
    if (p + 4 > s.size()) return -1;
    int v = 0;
    for (std::size_t i = p; i < p + 4; ++i) {
        const int h = hexValue(s[i]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// Length of the well-formed UTF-8 sequence starting at p (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8Length(std::string_view s, std::size_t p) {
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut short fails
    // without separate length tests.
    const auto at = [&](std::size_t i) { return i < s.size() ? std::uint8_t(s[i]) : 0u; };
    const auto cont = [](unsigned c, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return c >= lo && c <= hi;
    };
    const unsigned c = at(p);
    if (c >= 0xC2 && c <= 0xDF) return cont(at(p + 1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The second byte carries the special limits. After E0 it starts at A0, which excludes
        // overlong forms; after ED it stops at 9F, so ED A0 80, which would be the surrogate
        // U+D800, is refused.
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = c == 0xED ? 0x9F : 0xBF;
        return cont(at(p + 1), lo, hi) && cont(at(p + 2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(at(p + 1), lo, hi) && cont(at(p + 2)) && cont(at(p + 3)) ? 4 : 0;
    }
    return 0;
}

// The length of the run of bytes at p that need no attention inside a string (no quote,
// backslash, control character or byte of a multi-byte sequence), found 8 bytes at a time;
// it may stop early, never late.
std::size_t plainRun(const char* p, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // Sets the top bit of a byte that is zero; XOR with a repeated character makes exactly the
    // matching bytes zero. A borrow can also flag a byte above a real match, which only ends the
    // run early.
    const auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v; };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, p + i, 8);
        const std::uint64_t attention =
            zeroByte(x ^ (kOnes * '"')) | zeroByte(x ^ (kOnes * '\\')) | (x - kOnes * 0x20) | x;
        // The subtraction of 0x20 flags control characters and x itself flags bytes from 0x80 up.
        // Whole blocks are counted, so string() goes through the block that stopped the run, and a
        // tail under 8 bytes, one byte at a time.
        if (attention & kHighs) break;
    }
    return i;
}

// U+0645 takes the second branch: its upper bits give D9 and its lower six give 85. Surrogates are
// not filtered here; text() joins the pairs beforehand.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

// The nodes hold offsets into the caller's text, which is not copied, so that text must outlive
// every use of the tape. After false, the nodes may cover only part of the document and are not to
// be read.
bool Tape::parse(std::string_view text) {
    m_nodes.clear();
    // Offsets are stored in 32 bits, so a longer text could not be addressed.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
    m_text = text;
    m_pos = 0;
    // One node per 16 bytes is a first estimate, capped at 65,536 so that a large body does not
    // claim much memory before its structure is known; the vector grows beyond that when needed.
    m_nodes.reserve(std::min<std::size_t>(text.size() / 16 + 16, 1 << 16));
    skipSpace();
    if (!value(0)) return false;
    skipSpace();
    // Anything left after the root value, as in "1 2", is broken structure.
    return m_pos == m_text.size();
}

void Tape::skipSpace() {
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
        ++m_pos;
    }
}

bool Tape::value(int depth) {
    if (m_pos >= m_text.size() || m_nodes.size() >= kMaxNodes) return false;
    const char c = m_text[m_pos];
    if (c == '{') return container(depth, Kind::Object);
    if (c == '[') return container(depth, Kind::Array);
    if (c == '"') return string();
    if (c == '-' || isDigit(c)) {
        // A malformed number marks its node but does not fail the parse, hence the unconditional
        // true.
        number();
        return true;
    }
    static constexpr std::pair<std::string_view, Kind> kLiterals[] = {
        {"true", Kind::True}, {"false", Kind::False}, {"null", Kind::Null}};
    for (const auto& [word, kind] : kLiterals) {
        // Only the word itself is matched; in "truex" the caller then finds the x where a comma, a
        // closing bracket or the end must be.
        if (m_text.substr(m_pos, word.size()) == word) {
            const auto at = std::uint32_t(m_pos);
            m_pos += word.size();
            m_nodes.push_back({kind, false, false, false, at, std::uint32_t(m_pos), size() + 1, 0});
            return true;
        }
    }
    return false;
}

// The node is written before its contents, which gives the tape its order. For {"a":[1,2]} the
// nodes are 0 the object, 1 the key, 2 the array, 3 and 4 the numbers; the object and the array
// both end with after = 5, and their counts are 1 and 2.
bool Tape::container(int depth, Kind kind) {
    if (depth >= kMaxDepth) return false;
    const std::uint32_t self = size();
    m_nodes.push_back({kind, false, false, false, std::uint32_t(m_pos), 0, 0, 0});
    const char close = kind == Kind::Object ? '}' : ']';
    ++m_pos;
    skipSpace();
    std::uint32_t count = 0;
    if (m_pos < m_text.size() && m_text[m_pos] == close) {
        ++m_pos;
    } else {
        for (;;) {
            if (kind == Kind::Object) {
                // The node limit is tested here as well because a key goes straight to string(),
                // past the test in value().
                if (m_pos >= m_text.size() || m_text[m_pos] != '"' || m_nodes.size() >= kMaxNodes ||
                    !string())
                    return false;
                skipSpace();
                if (m_pos >= m_text.size() || m_text[m_pos] != ':') return false;
                ++m_pos;
                skipSpace();
            }
            if (!value(depth + 1)) return false;
            ++count;
            skipSpace();
            if (m_pos >= m_text.size()) return false;
            const char c = m_text[m_pos++];
            if (c == close) break;
            if (c != ',') return false;
            // After a comma the loop demands another key or value, so a trailing comma as in [1,]
            // fails.
            skipSpace();
        }
    }
    // Looked up by index only now: the nodes added for the contents may have moved the vector's
    // memory, and a reference taken earlier would dangle.
    Node& n = m_nodes[self];
    n.end = std::uint32_t(m_pos);
    n.count = count;
    n.after = size();
    return true;
}

// Alternates between fast skipping and a closer look at one special byte. Defects set bad and
// reading goes on, so the closing quote is still found and the rest of the document stays
// readable; only a string that never closes returns false.
bool Tape::string() {
    const std::uint32_t self = size();
    ++m_pos; // the opening quote
    m_nodes.push_back({Kind::String, false, false, false, std::uint32_t(m_pos), 0, self + 1, 0});
    bool escaped = false;
    bool bad = false;
    const std::string_view s = m_text;
    for (;;) {
        m_pos += plainRun(s.data() + m_pos, s.size() - m_pos);
        while (m_pos < s.size()) {
            const auto c = std::uint8_t(s[m_pos]);
            if (c >= 0x80) {
                // Two-byte sequences (Arabic letters) here; longer ones are checked below.
                if (c >= 0xC2 && c <= 0xDF && m_pos + 1 < s.size() &&
                    (std::uint8_t(s[m_pos + 1]) & 0xC0) == 0x80) {
                    m_pos += 2;
                    continue;
                }
                break;
            }
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++m_pos;
        }
        if (m_pos >= s.size()) return false; // never closed
        const auto c = std::uint8_t(s[m_pos]);
        if (c == '"') break;
        if (c == '\\') {
            escaped = true;
            if (++m_pos >= s.size()) return false;
            const char e = s[m_pos];
            if (e == 'u') {
                const int cp = hex4(s, m_pos + 1);
                if (cp < 0) {
                    bad = true;
                    ++m_pos;
                    continue;
                }
                // The u and its four digits.
                m_pos += 5;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    const int low = m_pos + 1 < s.size() && s[m_pos] == '\\' && s[m_pos + 1] == 'u'
                                        ? hex4(s, m_pos + 2)
                                        : -1;
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        m_pos += 6;
                    else
                        bad = true;
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    bad = true;
                }
                continue;
            }
            if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) bad = true;
            // Steps over the escaped character, so an escaped quote does not close the string.
            ++m_pos;
            continue;
        }
        if (c < 0x20) {
            bad = true;
            ++m_pos;
            continue;
        }
        const std::size_t n = utf8Length(s, m_pos);
        if (n == 0) {
            bad = true;
            ++m_pos;
        } else {
            m_pos += n;
        }
    }
    Node& n = m_nodes[self];
    n.end = std::uint32_t(m_pos);
    n.escaped = escaped;
    n.bad = bad;
    ++m_pos; // the closing quote
    return true;
}

// Follows the JSON grammar part by part and takes at least one byte, since value() calls it only
// on a minus sign or digit. A lone "-" becomes a bad node.
void Tape::number() {
    const std::string_view s = m_text;
    const std::size_t start = m_pos;
    bool ok = true;
    bool integer = true;
    const auto digits = [&] {
        const std::size_t from = m_pos;
        while (m_pos < s.size() && isDigit(s[m_pos]))
            ++m_pos;
        return m_pos > from;
    };
    if (s[m_pos] == '-') ++m_pos;
    if (m_pos < s.size() && s[m_pos] == '0')
        ++m_pos;
    else
        ok = digits();
    if (m_pos < s.size() && s[m_pos] == '.') {
        integer = false;
        ++m_pos;
        // digits() stands first so that it moves the position even when the number is already bad.
        ok = digits() && ok;
    }
    if (m_pos < s.size() && (s[m_pos] == 'e' || s[m_pos] == 'E')) {
        integer = false;
        ++m_pos;
        if (m_pos < s.size() && (s[m_pos] == '+' || s[m_pos] == '-')) ++m_pos;
        ok = digits() && ok;
    }
    // Whatever else looks like part of a number ("01", "1.2.3") makes it a bad one.
    while (m_pos < s.size() && (isDigit(s[m_pos]) || std::string_view(".eE+-").find(s[m_pos]) !=
                                                         std::string_view::npos)) {
        ok = false;
        ++m_pos;
    }
    // Only an exponent or hundreds of digits can leave the range of a double.
    if (ok && (!integer || m_pos - start > 300)) {
        double d = 0;
        const auto [end, ec] = std::from_chars(s.data() + start, s.data() + m_pos, d);
        ok = ec == std::errc() && end == s.data() + m_pos && std::isfinite(d);
    }
    m_nodes.push_back({Kind::Number, false, !ok, integer, std::uint32_t(start),
                       std::uint32_t(m_pos), size() + 1, 0});
}

// Without escapes the bytes are copied as they are. Otherwise the output is never longer than the
// source, so one reservation is enough.
std::string Tape::text(std::uint32_t i) const {
    const std::string_view s = raw(i);
    if (!m_nodes[i].escaped) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t p = 0; p < s.size(); ++p) {
        if (s[p] != '\\' || p + 1 >= s.size()) {
            out += s[p];
            continue;
        }
        const char e = s[++p];
        switch (e) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            // The node is not bad, so every escape is well formed and a high surrogate is
            // followed by its low one.
            std::uint32_t cp = std::uint32_t(hex4(s, p + 1));
            // Leaves p on the last hex digit, and the loop's own step moves past it. The low
            // half's digits therefore start at p + 3, after its backslash and u.
            p += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                const auto low = std::uint32_t(hex4(s, p + 3));
                // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                p += 6;
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            out += e; // '"', '\\' and '/'
        }
    }
    return out;
}

bool Tape::equals(std::uint32_t i, std::string_view s) const {
    // Only a string with escapes needs a decoded copy; others are compared in place.
    return m_nodes[i].escaped ? text(i) == s : raw(i) == s;
}

// The contents of a value lie directly behind it up to after, so one flat loop covers all nesting.
// It does not stop at the first defect because a later one may be in a string. textDefect is only
// ever set to true, so the caller must start it at false.
bool Tape::anyBad(std::uint32_t i, bool* textDefect) const {
    bool found = false;
    for (std::uint32_t k = i; k < m_nodes[i].after; ++k) {
        if (!m_nodes[k].bad) continue;
        found = true;
        if (textDefect && m_nodes[k].kind == Kind::String) *textDefect = true;
    }
    return found;
}

std::uint32_t Tape::member(std::uint32_t object, std::string_view key) const {
    if (m_nodes[object].kind != Kind::Object) return 0;
    std::uint32_t k = object + 1;
    std::uint32_t found = 0;
    for (std::uint32_t n = 0; n < m_nodes[object].count; ++n) {
        const std::uint32_t v = k + 1;
        if (!m_nodes[k].bad && equals(k, key)) found = v; // the last one wins
        // The value's after leads to the next key, however much is nested inside the value.
        k = m_nodes[v].after;
    }
    return found;
}

// Copies the source text, so numbers, escapes and even marked defects come out as written. A
// string needs its quotes added because its range excludes them.
void Tape::appendCompact(std::uint32_t i, std::string& out) const {
    const Node& n = m_nodes[i];
    if (n.kind == Kind::String) {
        out += '"';
        out += raw(i);
        out += '"';
        return;
    }
    const std::string_view s = m_text.substr(n.begin, n.end - n.begin);
    if (n.kind != Kind::Array && n.kind != Kind::Object) {
        out += s;
        return;
    }
    bool inString = false;
    for (std::size_t p = 0; p < s.size(); ++p) {
        const char c = s[p];
        if (inString) {
            out += c;
            // Takes a backslash together with the next byte, so \" is not mistaken for the end of
            // the string.
            if (c == '\\' && p + 1 < s.size())
                out += s[++p];
            else if (c == '"')
                inString = false;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            out += c;
            inString = c == '"';
        }
    }
}

void appendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto u = std::uint8_t(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace json
