// A forward scanner over JSON text that skips values without building them.
#include "desk/core/util/json_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <optional>

namespace util {

namespace {

// Holds two pointers into the caller's bytes and copies nothing, so the text must outlive it. It
// checks only as much syntax as it needs to find its way, and a failed step may leave the position
// moved, so callers give up at the first failure.
class Scanner {
public:
    explicit Scanner(QByteArrayView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    void blanks() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool take(char c) {
        blanks();
        if (m_p >= m_end || *m_p != c) return false;
        ++m_p;
        return true;
    }
    // Looks at the next token without consuming it, unlike take; both skip blanks first.
    bool at(char c) {
        blanks();
        return m_p < m_end && *m_p == c;
    }

    // A string token, decoded; none when the next token is not a string.
    std::optional<QString> string() {
        blanks();
        const char* start = m_p;
        if (!skipString()) return std::nullopt;
        // Let the JSON reader decode the escapes of this one token.
        const QByteArray wrapped = '[' + QByteArray(start, m_p - start) + ']';
        const QJsonDocument doc = QJsonDocument::fromJson(wrapped);
        if (!doc.isArray() || !doc.array().at(0).isString()) return std::nullopt;
        return doc.array().at(0).toString();
    }

    bool skipValue() {
        blanks();
        if (m_p >= m_end) return false;
        if (*m_p == '"') return skipString();
        if (*m_p == '{' || *m_p == '[') {
            int depth = 0;
            while (m_p < m_end) {
                // Strings are skipped whole, so a bracket inside one, as in {"a":"}"}, does not
                // change the depth.
                if (*m_p == '"') {
                    if (!skipString()) return false;
                    continue;
                }
                if (*m_p == '{' || *m_p == '[')
                    ++depth;
                else if (*m_p == '}' || *m_p == ']') {
                    if (--depth == 0) {
                        ++m_p;
                        return true;
                    }
                }
                ++m_p;
            }
            return false;
        }
        // Numbers, true, false and null run up to the next delimiter and are not validated; an
        // empty token, as in {"a":,}, fails.
        const char* start = m_p;
        while (m_p < m_end && *m_p != ',' && *m_p != '}' && *m_p != ']' && *m_p != ' ' &&
               *m_p != '\n' && *m_p != '\r' && *m_p != '\t')
            ++m_p;
        return m_p > start;
    }

private:
    bool skipString() {
        if (m_p >= m_end || *m_p != '"') return false;
        ++m_p;
        while (m_p < m_end) {
            // An escape takes its following byte along, so \" does not end the string.
            if (*m_p == '\\')
                m_p += 2;
            else if (*m_p++ == '"')
                return true;
        }
        return false;
    }

    const char* m_p;
    const char* m_end;
};

} // namespace

QStringList jsonKeyOrder(QByteArrayView json, const QStringList& path) {
    Scanner s(json);
    // Each round enters one object. With path "a", the text {"x":1,"a":{"c":0,"b":0}} has x
    // skipped in round 0, and round 1 starts at the value of a and returns c, b. An empty path
    // lists the root's own keys.
    for (qsizetype depth = 0;; ++depth) {
        if (!s.take('{')) return {};
        const bool last = depth == path.size();
        QStringList keys;
        bool found = false;
        while (!s.at('}')) {
            const auto key = s.string();
            if (!key || !s.take(':')) return {};
            // Stops right before the value, where the next round expects its opening brace; a
            // value that is not an object therefore gives an empty list. If the key occurs twice,
            // the first one is followed.
            if (!last && *key == path.at(depth)) {
                found = true;
                break;
            }
            if (last) keys << *key;
            if (!s.skipValue()) return {};
            if (!s.take(',') && !s.at('}')) return {};
        }
        if (last) return keys;
        if (!found) return {};
    }
}

} // namespace util
