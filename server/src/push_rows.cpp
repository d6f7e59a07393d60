// Reading pushed rows into stored text: column rules from the shared schema, values copied
// from the request's bytes once.
#include "push_rows.h"

#include "rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace push {

namespace {

// Bounds the source bytes of an id repeated in a problem report. A longer id is reported as null,
// so a hostile or broken client cannot inflate the answer.
constexpr std::size_t kMaxEchoedId = 128;

std::string utf8(const QString& s) {
    return s.toStdString();
}

// All names are stored before the first one is indexed: the index keeps views of these strings,
// and a growing vector would move short ones from under them. The per-column vectors stay parallel
// to columns, so one position serves them all.
void addColumns(TableRules& r, const QStringList& columns) {
    for (const QString& c : columns)
        r.columns.push_back(utf8(c));
    for (std::size_t i = 0; i < r.columns.size(); ++i) {
        const QString name = QString::fromStdString(r.columns[i]);
        r.index.emplace(r.columns[i], int(i));
        if (r.columns[i] == "patient_id") r.patientId = int(i);
        if (r.columns[i] == "appointment_id") r.appointmentId = int(i);
        if (r.columns[i] == "user_id") r.userId = int(i);
        if (r.columns[i] == "doctor_id") r.doctorId = int(i);
        r.numeric.push_back(Schema::isNumeric(name) ? 1 : 0);
        r.skipped.push_back(0);
    }
}

// Lays out the tables with parents first and the child tables after the last parent. planRows
// relies on that order, since its loop over clinic tables stops at the first entry that has a
// parent.
std::vector<TableRules> buildTables() {
    std::vector<TableRules> out;
    const auto& kinds = Schema::forKind();
    out.reserve(std::size_t(kinds.size()) * 2);
    for (const TableDef& def : kinds) {
        TableRules r;
        r.def = &def;
        r.name = utf8(def.name);
        addColumns(r, def.columns);
        r.doctorsOnly = rows::doctorsOnly(def.name);
        r.balance = r.name == "cl_invoices" || r.name == "cl_payments";
        r.keepsPatient = r.balance || r.name == "cl_visits";
        // readRow writes these two itself, from the checked id and from its own argument, so a
        // workspace_id in the body has no effect. Being indexed, the column is still not reported
        // as unknown.
        for (const char* always : {"id", "workspace_id"})
            r.skipped[std::size_t(r.index.at(always))] = 1;
        for (const QString& owned : def.serverOwned) {
            const int at = r.index.at(utf8(owned));
            r.skipped[std::size_t(at)] = 1;
            r.serverOwned.push_back(at);
        }
        if (const auto rule = Schema::numbered(def.name); rule && !rule->day.isEmpty()) {
            // Kept as sent unless it is a whole number, which the store writes itself.
            r.queue = r.index.at(utf8(rule->column));
            r.queueDay = r.index.at(utf8(rule->day));
        } else if (rule) {
            // Unlike a queue number, this value never enters the text: readRow hands it over in
            // row.number and refuses the row when it is not usable.
            r.numbered = r.index.at(utf8(rule->column));
            r.skipped[std::size_t(r.numbered)] = 1;
        }
        out.push_back(std::move(r));
    }
    // Taken before children are appended, because out grows in the loop below and children must
    // not be visited as parents.
    const std::size_t parents = out.size();
    for (std::size_t p = 0; p < parents; ++p) {
        for (const auto& [child, fk] : out[p].def->children) {
            TableRules r;
            r.name = utf8(child);
            addColumns(r, Schema::columnsOf(child));
            r.skipped[std::size_t(r.index.at("id"))] = 1;
            r.parent = int(p);
            // The foreign key is not skipped, so a child's stored text keeps it as well as
            // row.parentId.
            r.foreignKey = r.index.at(utf8(fk));
            out[p].children.push_back(int(out.size()));
            out.push_back(std::move(r));
        }
    }
    // The maps hold views of the column names: rebuild them where the strings now live.
    for (TableRules& r : out) {
        r.index.clear();
        for (std::size_t i = 0; i < r.columns.size(); ++i)
            r.index.emplace(r.columns[i], int(i));
    }
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result points into the caller's buffer and must not outlive it; blank input gives an empty
// view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A decimal literal ("12", "+12", "1.20e1", "1200e-2") whose value is a whole number of at
// most 13 digits, read exactly from its digits; nullopt for anything else.
std::optional<qint64> exactWhole(std::string_view s) {
    std::size_t p = 0;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    std::string digits;
    long exponent = 0;
    bool any = false;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p, any = true)
        digits += s[p];
    if (p < s.size() && s[p] == '.') {
        for (++p; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p, any = true, --exponent)
            digits += s[p];
    }
    // Digits on either side of the point are enough, so "5." and ".5" get past this check while
    // "." and "-" do not.
    if (!any) return std::nullopt;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        bool down = false;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) down = s[p++] == '-';
        long e = 0;
        bool seen = false;
        for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p, seen = true)
            e = std::min(e * 10 + (s[p] - '0'), 100000L);
        if (!seen) return std::nullopt;
        exponent += down ? -e : e;
    }
    if (p != s.size()) return std::nullopt;
    const auto first = digits.find_first_not_of('0');
    // Zero in any spelling ends here. The loop below needs at least one nonzero digit, or it would
    // empty the string and then call back() on it.
    if (first == std::string::npos) return qint64(0);
    digits.erase(0, first);
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    // A negative exponent here means a real fraction remains. The limit of 13 digits also keeps
    // the multiplications below inside qint64: "12e12" counts 2 + 12 = 14 and is refused.
    if (exponent < 0 || long(digits.size()) + exponent > 13) return std::nullopt;
    qint64 v = 0;
    for (const char c : digits)
        v = v * 10 + (c - '0');
    for (long i = 0; i < exponent; ++i)
        v *= 10;
    return negative ? -v : v;
}

// A numeric column's value sent as text, as a JSON number; nullopt when it is not a
// finite number (the text is then stored as sent).
std::optional<std::string> numberFromText(std::string_view text) {
    std::string_view s = trimmed(text);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // The end check refuses trailing characters such as "12abc"; isfinite refuses "inf" and "nan",
    // which from_chars accepts but JSON cannot express.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
    char buf[32];
    // Without a format, to_chars writes the shortest form that reads back as the same double,
    // which fits the buffer: " +1.50 " becomes 1.5.
    const auto written = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, written.ptr);
}

} // namespace

// Node 0 stands for an absent id. An id that is missing, unreadable, not text or too long still
// yields a problem, only without an id.
void Problems::add(std::string_view table, const json::Tape& t, std::uint32_t idNode,
                   std::string_view why, std::string_view column) {
    std::optional<std::string> id;
    if (idNode && t[idNode].kind == json::Kind::String && !t[idNode].bad &&
        t[idNode].end - t[idNode].begin <= kMaxEchoedId)
        id = t.text(idNode);
    add(table, std::move(id), why, column);
}

void Problems::appendJson(std::string& out) const {
    out += '[';
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        const Problem& p = m_list[i];
        if (i) out += ',';
        out += "{\"table\":";
        json::appendQuoted(out, p.table);
        out += ",\"id\":";
        if (p.id)
            json::appendQuoted(out, *p.id);
        else
            out += "null";
        out += ",\"reason\":";
        json::appendQuoted(out, p.reason);
        if (!p.column.empty()) {
            out += ",\"column\":";
            json::appendQuoted(out, p.column);
        }
        out += '}';
    }
    out += ']';
}

// One flat block holds kGuesses entries per table, with -1 for no guess yet. The table's place
// comes from pointer arithmetic, so rules must be an element of tables() and not a copy.
int* RowScratch::guesses(const TableRules& rules) {
    if (m_guesses.empty()) m_guesses.assign(tables().size() * kGuesses, -1);
    return &m_guesses[std::size_t(&rules - tables().data()) * kGuesses];
}

// Built on the first call and never changed afterwards, so positions and references into the list
// stay valid while the program runs.
const std::vector<TableRules>& tables() {
    static const std::vector<TableRules> list = buildTables();
    return list;
}

int findTable(std::string_view name) {
    const auto& list = tables();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return int(i);
    return -1;
}

// Only lower case passes, and the letters i, l, o and u are not in the alphabet. The first
// character stops at 7 because 26 characters of 5 bits hold 130 bits and a ULID has 128. No
// accepted character needs escaping, which lets readRow put the id between quotes as it is.
bool isUlid(std::string_view text) {
    static const auto kCrockford = [] {
        std::array<bool, 256> table{};
        for (const char c : std::string_view("0123456789abcdefghjkmnpqrstvwxyz"))
            table[std::uint8_t(c)] = true;
        return table;
    }();
    if (text.size() != 26 || text[0] < '0' || text[0] > '7') return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return kCrockford[std::uint8_t(c)]; });
}

// Takes a number or its text, so 12, 12.0 and " 12 " all give 12. Zero, negatives, fractions and
// values above Schema::kMaxNumber give nullopt.
std::optional<qint64> wholeNumber(const json::Tape& t, std::uint32_t node) {
    const json::Node& n = t[node];
    std::optional<qint64> v;
    if (n.kind == json::Kind::Number && !n.bad) {
        const std::string_view raw = t.raw(node);
        if (n.integer) {
            qint64 i = 0;
            const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), i);
            if (ec == std::errc() && end == raw.data() + raw.size()) v = i;
        } else {
            v = exactWhole(raw);
        }
    } else if (n.kind == json::Kind::String && !n.bad) {
        v = exactWhole(trimmed(t.text(node)));
    }
    if (!v || *v < 1 || *v > Schema::kMaxNumber) return std::nullopt;
    return v;
}

// Works in two passes: the first maps the sent keys to column slots, the second writes the text in
// schema order, whatever order the keys came in. A refusal adds one problem and returns nullopt;
// unknown columns are reported but do not refuse the row.
std::optional<Row> readRow(const json::Tape& t, std::uint32_t node, const TableRules& rules,
                           qint64 workspaceId, Problems& problems, RowScratch& scratch) {
    const json::Node& object = t[node];
    const std::uint32_t idNode = t.member(node, "id");
    if (object.end - object.begin > kMaxRowBytes) {
        problems.add(rules.name, t, idNode, reason::kTooLarge);
        return std::nullopt;
    }
    if (!idNode || t[idNode].kind != json::Kind::String || t[idNode].bad ||
        !isUlid(t.raw(idNode))) {
        problems.add(rules.name, t, idNode, reason::kBadId);
        return std::nullopt;
    }
    Row row;
    row.id = std::string(t.raw(idNode));

    // Each known column's value; a column sent twice keeps its last value.
    std::vector<std::uint32_t>& slots = scratch.slots;
    // Slot 0 means not sent, as node 0 is the root. The reset matters because scratch still holds
    // the previous row's nodes.
    slots.assign(rules.columns.size(), 0);
    // Rows of one push list their keys in the same order: the column found at the same
    // place in the previous row of the table is tried before the name lookup.
    int* guesses = scratch.guesses(rules);
    std::vector<std::string_view> unknown;
    std::string decodedKey;
    std::uint32_t k = node + 1;
    for (std::uint32_t m = 0; m < object.count; ++m) {
        const std::uint32_t v = k + 1;
        if (t[k].bad) {
            problems.add(rules.name, row.id, reason::kBadText);
            return std::nullopt;
        }
        std::string_view key = t.raw(k);
        // The view may point into decodedKey, which the next escaped key overwrites, so it is good
        // for this round only; unknown therefore keeps the raw key.
        if (t[k].escaped) key = decodedKey = t.text(k);
        // Keys past the last slot share it. A guess counts only if its column name equals the key,
        // so a stale one costs a lookup and never picks a wrong column.
        int& guess = guesses[std::min<std::uint32_t>(m, RowScratch::kGuesses - 1)];
        int column = guess >= 0 && rules.columns[std::size_t(guess)] == key ? guess : -1;
        if (column < 0) {
            const auto it = rules.index.find(key);
            if (it != rules.index.end()) column = guess = it->second;
        }
        if (column >= 0)
            slots[std::size_t(column)] = v;
        else
            unknown.push_back(t.raw(k));
        k = t[v].after;
    }

    std::string& out = row.text;
    out.reserve(object.end - object.begin + 48);
    out += "{\"id\":\"";
    out += row.id;
    out += '"';
    if (rules.parent < 0) {
        out += ",\"workspace_id\":";
        out += std::to_string(workspaceId);
    }
    for (std::size_t c = 0; c < rules.columns.size(); ++c) {
        const std::uint32_t v = slots[c];
        // A null is left out of the text just like an absent column. Skipped columns leave before
        // the check for bad values, so a defect in one is not reported here.
        if (!v || rules.skipped[c] || t[v].kind == json::Kind::Null) continue;
        if (int(c) == rules.queue) {
            // A whole number such as "7" goes to row.queue and stays out of the text; something
            // like "A7" falls through and is stored as sent.
            if ((row.queue = wholeNumber(t, v))) continue;
        }
        const std::string& column = rules.columns[c];
        bool textDefect = false;
        if (t.anyBad(v, &textDefect)) {
            problems.add(rules.name, row.id, textDefect ? reason::kBadText : reason::kBadNumber,
                         column);
            return std::nullopt;
        }
        out += ",\"";
        out += column;
        out += "\":";
        const json::Kind kind = t[v].kind;
        // Numeric columns get one form: true becomes 1 and "1.50" becomes 1.5, while "abc" stays a
        // quoted string.
        if (rules.numeric[c] && (kind == json::Kind::True || kind == json::Kind::False)) {
            out += kind == json::Kind::True ? '1' : '0';
        } else if (rules.numeric[c] && kind == json::Kind::String) {
            if (const auto number = numberFromText(t.text(v)))
                out += *number;
            else
                t.appendCompact(v, out);
        } else {
            t.appendCompact(v, out);
        }
        // Only a text key counts, so a child naming its parent by a number is refused below.
        if (int(c) == rules.foreignKey && kind == json::Kind::String) row.parentId = t.text(v);
        if (int(c) == rules.patientId && kind == json::Kind::String) row.patientId = t.text(v);
        if (int(c) == rules.appointmentId && kind == json::Kind::String)
            row.appointmentId = t.text(v);
        if (int(c) == rules.queueDay && kind == json::Kind::String) row.queueDay = t.text(v);
        // Both 7 and " 7 " give "7", the form in which makerOf looks members up; the stored text
        // keeps the value as it was written above.
        if (int(c) == rules.userId || int(c) == rules.doctorId) {
            std::string& member = int(c) == rules.userId ? row.userId : row.doctorId;
            if (kind == json::Kind::String)
                member = std::string(trimmed(t.text(v)));
            else if (kind == json::Kind::Number)
                member = std::string(t.raw(v));
        }
    }
    if (rules.parent >= 0) {
        if (row.parentId.empty()) {
            problems.add(rules.name, row.id, reason::kNoParent,
                         rules.columns[std::size_t(rules.foreignKey)]);
            return std::nullopt;
        }
        // Only a child's text is closed here, ready for planRows to join into its parent's lists.
        // A parent's text is returned without the closing brace, and whoever completes it must add
        // one.
        out += '}';
    }
    if (rules.numbered >= 0) {
        const std::uint32_t v = slots[std::size_t(rules.numbered)];
        // Absent or null is allowed and leaves row.number empty.
        if (v && t[v].kind != json::Kind::Null) {
            row.number = wholeNumber(t, v);
            if (!row.number) {
                problems.add(rules.name, row.id, reason::kBadNumber,
                             rules.columns[std::size_t(rules.numbered)]);
                return std::nullopt;
            }
        }
    }
    for (const std::string_view key : unknown)
        problems.add(rules.name, row.id, reason::kUnknownColumn, key);
    return row;
}

} // namespace push
