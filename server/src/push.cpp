// Push: a workstation's changed rows, their children, hard deletions, workspace changes
// and attachment files, stored in one transaction. The body is read once, before the
// database is locked, into the text each row is stored as (push_plan); every row that
// cannot be accepted (its id, size, text or numbers, its role or its maker's, its table) is
// reported in "problems" and the rest is stored. Only a body that is malformed as a whole
// is refused (400, nothing stored). Numbers people see stay unique per workspace (queue
// numbers per local day): a colliding number is replaced and reported in "renumbered". A
// row another workstation changed since the pushing one saw it is settled by merge.h,
// both versions kept in "conflicts", and reported in the answer's "conflicts".
#include "crypto.h"
#include "handlers.h"
#include "merge.h"
#include "push_plan.h"
#include "rows.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QTimeZone>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

using push::BadRequest;
using push::Deletion;
using push::kAttachments;
using push::Members;
using push::Plan;
using push::Planned;
using push::Row;
using push::Seen;
using push::TableRules;
using push::Upload;
namespace reason = push::reason;

namespace {

// The statements of the row writes, prepared once per push.
struct Statements {
    explicit Statements(Db& db)
        : current(db.prepare("SELECT seq, number, patient_id FROM current "
                             "WHERE workspace_id = ? AND tbl = ? AND row_id = ?")),
          holder(db.prepare("SELECT row_id FROM current WHERE workspace_id = ? AND tbl = ? "
                            "AND number = ?")),
          top(db.prepare(Store::kTopNumberSql)),
          owned(db.prepare("SELECT json_quote(json_extract(data, ?)) FROM versions "
                           "WHERE seq = ?")),
          version(db.prepare(Store::kInsertVersionSql)),
          supersede(
              db.prepare("UPDATE versions SET superseded_at = ?, superseded_by = ? WHERE seq = ?")),
          // An update in place: a replacing insert would silently delete another row
          // holding the same number, where a collision must fail loudly instead.
          place(db.prepare("INSERT INTO current (workspace_id, tbl, row_id, seq, number, "
                           "patient_id) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (workspace_id, "
                           "tbl, row_id) DO UPDATE SET seq = excluded.seq, number = "
                           "excluded.number, patient_id = excluded.patient_id")),
          unplace(
              db.prepare("DELETE FROM current WHERE workspace_id = ? AND tbl = ? AND row_id = ?")),
          // A row of a table with nothing to look up first (no number, no columns of the
          // server, no balance) is placed directly; only when it already exists is its
          // previous version superseded and its pointer moved.
          placeNew(db.prepare(Store::kPlaceNewSql)),
          supersedeCurrent(db.prepare(
              "UPDATE versions SET superseded_at = ?, superseded_by = ? WHERE seq = (SELECT seq "
              "FROM current "
              "WHERE workspace_id = ? AND tbl = ? AND row_id = ?)")),
          move(db.prepare(
              "UPDATE current SET seq = ? WHERE workspace_id = ? AND tbl = ? AND row_id = ?")) {}

    Stmt current, holder, top, owned, version, supersede, place, unplace, placeNew,
        supersedeCurrent, move;
};

// What the "current" table holds for a row: the sequence of its live version, its number and the
// patient it counts toward. A number of 0 means that the row has none.
struct CurrentRef {
    qint64 seq = 0;
    qint64 number = 0;
    std::string patientId;
};

// The table name is a view and not a copy. The list leaves the Writer and is read after the lock
// is released, so the text behind the name has to outlive both.
struct Renumbered {
    std::string_view table;
    std::string id;
    qint64 number = 0;
};

// A row another workstation had changed since the pushing one last saw it, or a second
// visit of one appointment: what the answer's "conflicts" tell the workstation.
struct Conflict {
    std::string_view table;
    std::string id;
    std::string_view kept; // "yours", "theirs", "merged", or "both" (a second visit)
    std::string at;        // when the other edit was made
    std::string row;       // theirs or merged: the row now stored, for the workstation
    std::string children;  // its children, when the table has any
    std::string other;     // both: the visit that was there first
};

// Queue numbers are stored among the numbers of their table as day × this + number, so one
// index keeps them unique within a day.
constexpr qint64 kQueueSpan = 100000;

// The local day (days since 1970) of a stored UTC instant, at the sender's offset.
std::optional<qint64> localDay(const std::string& utc, qint64 offset) {
    QString text = QString::fromStdString(utc).trimmed();
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    const QDateTime read = QDateTime::fromString(text, Qt::ISODate);
    if (!read.isValid()) return std::nullopt;
    const QDateTime at(read.date(), read.time(), QTimeZone::utc());
    const qint64 local = at.toSecsSinceEpoch() + offset;
    return local >= 0 ? std::optional<qint64>(local / 86400) : std::nullopt;
}

class Writer final {
public:
    Writer(Store& store, const Device& device, Plan& plan, const QString& currency)
        : m_store(store), m_db(store.db()), m_ws(device.workspaceId), m_device(device.id),
          m_plan(plan), m_currency(currency), m_seqs(m_db), m_st(m_db),
          m_now(QDateTime::currentSecsSinceEpoch()) {}

    void rows();
    void deletions();
    void workspace();
    void files();
    void balances();
    void finish() { m_seqs.finish(); }

    std::vector<Renumbered> renumbered;
    std::vector<Conflict> conflicts;
    QList<QPair<QString, QString>> moves; // temporary file -> final file, after commit
    QStringList removals;                 // files to delete after commit

private:
    std::optional<CurrentRef> currentRef(std::string_view table, std::string_view id);
    qint64 freeNumber(std::string_view table);
    qint64 freeQueueNumber(std::string_view table, qint64 day);
    bool settle(const TableRules& table, Planned& planned, const Seen& seen,
                const CurrentRef& before);
    void queueNumber(const TableRules& table, Row& row, const std::optional<CurrentRef>& before);
    void secondVisit(const Row& row);
    void placeSimple(const TableRules& table, std::string_view id, const std::string& text,
                     const std::string& children);
    qint64 writeVersion(std::string_view table, std::string_view id, const std::string* data,
                        const std::string* children, const std::optional<CurrentRef>& before,
                        std::optional<qint64> number, std::string_view patient);

    Store& m_store;
    Db& m_db;
    qint64 m_ws;
    qint64 m_device;
    Plan& m_plan;
    QString m_currency;
    SeqBlock m_seqs;
    Statements m_st;
    // Taken once, so every version superseded by this push carries the same time.
    qint64 m_now;
    std::unordered_set<std::string> m_patients;            // balances to recompute
    std::unordered_map<std::string, qint64> m_patientSeqs; // patient id -> version written
};

std::optional<CurrentRef> Writer::currentRef(std::string_view table, std::string_view id) {
    Stmt& q = m_st.current;
    // SQLite does not accept new bindings on a statement that has been stepped and not reset, so
    // each use of a shared statement ends with reset(). The patient id is copied into the result
    // first, because text read from a row is not valid after the reset.
    q.args(m_ws, table, id);
    std::optional<CurrentRef> ref;
    if (q.next())
        ref = CurrentRef{q.int64(0), q.isNull(1) ? 0 : q.int64(1), std::string(q.utf8(2))};
    q.reset();
    return ref;
}

// The number after the highest one; when that would leave the range of numbers, the
// lowest free one.
qint64 Writer::freeNumber(std::string_view table) {
    Stmt& q = m_st.top;
    q.args(m_ws, table);
    const qint64 top = q.next() ? q.int64(0) : 0;
    q.reset();
    if (top < Schema::kMaxNumber) return top + 1;
    // The first half yields 1 when that number is unused; otherwise the second half takes the
    // lowest number whose successor is missing and adds 1. With 1, 2, 4 and the maximum in use, 2
    // is the first without a successor and the answer is 3.
    auto gap = m_db.prepare(
        "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM current WHERE workspace_id = ?1 AND tbl = ?2 "
        "AND number = 1) UNION ALL SELECT * FROM (SELECT c.number + 1 FROM current c "
        "WHERE c.workspace_id = ?1 AND c.tbl = ?2 AND c.number IS NOT NULL AND NOT EXISTS "
        "(SELECT 1 FROM current d WHERE d.workspace_id = ?1 AND d.tbl = ?2 AND d.number = "
        "c.number + 1) ORDER BY c.number LIMIT 1) LIMIT 1");
    gap.args(m_ws, table);
    // If every number is taken, the first one without a successor is the maximum itself, and
    // adding 1 leaves the range. The exception then abandons the whole push.
    if (!gap.next() || gap.int64(0) > Schema::kMaxNumber)
        throw std::runtime_error("no free number left");
    return gap.int64(0);
}

// The lowest free queue number after the highest one of the day; 0 when the day is full.
qint64 Writer::freeQueueNumber(std::string_view table, qint64 day) {
    auto q = m_db.prepare("SELECT number FROM current WHERE workspace_id = ? AND tbl = ? AND "
                          "number BETWEEN ? AND ? ORDER BY number DESC LIMIT 1");
    q.args(m_ws, table, day * kQueueSpan + 1, day * kQueueSpan + kQueueSpan - 1);
    const qint64 top = q.next() ? q.int64(0) - day * kQueueSpan : 0;
    return top + 1 < kQueueSpan ? top + 1 : 0;
}

// A row another workstation changed after the pushing one last saw it: the rule of merge.h
// decides what stays; both edits go into the history of conflicts. False when the stored
// row stays as it is and nothing is to be written.
bool Writer::settle(const TableRules& table, Planned& planned, const Seen& seen,
                    const CurrentRef& before) {
    auto q = m_db.prepare("SELECT data, children FROM versions WHERE seq = ?");
    q.args(before.seq);
    if (!q.next() || q.isNull(0)) return true;
    const std::string storedText(q.utf8(0));
    const std::string storedChildren = q.isNull(1) ? std::string() : std::string(q.utf8(1));
    q.reset();
    const QJsonObject stored = parseObject(QString::fromStdString(storedText));
    const std::string storedAt = stored.value(QLatin1String("updated_at")).toString().toStdString();
    std::optional<QJsonObject> base;
    if (!seen.base.empty()) base = parseObject(QString::fromStdString(seen.base));
    // Nobody else changed it: the usual replacement. Stamps have whole seconds, so for the
    // tables merged by group the values seen are compared too: another workstation's edit
    // made in the same second as the version seen still counts.
    const QString tableName = QString::fromStdString(table.name);
    if (storedAt == seen.at && !(base && merge::changedFrom(tableName, stored, *base))) return true;

    Row& row = planned.row;
    QJsonObject pushed = parseObject(QString::fromStdString(row.text + '}'));
    if (row.number)
        pushed.insert(QString::fromStdString(table.columns[std::size_t(table.numbered)]),
                      *row.number);
    if (row.queue)
        pushed.insert(QString::fromStdString(table.columns[std::size_t(table.queue)]), *row.queue);
    // The same change made on both sides is no conflict; the columns the server computes
    // are nobody's edit.
    QJsonObject edited = stored;
    for (const int owned : table.serverOwned)
        edited.remove(QString::fromStdString(table.columns[std::size_t(owned)]));
    if (merge::sameContent(edited, pushed)) return true;
    const merge::Outcome outcome = merge::resolve(tableName, stored, pushed, base);
    static constexpr std::string_view kKept[] = {"yours", "theirs", "merged"};
    const std::string_view kept = kKept[int(outcome.kept)];
    m_db.prepare("INSERT INTO conflicts (workspace_id, tbl, row_id, at, device_id, kept, stored, "
                 "pushed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .args(m_ws, std::string_view(table.name), std::string_view(row.id), m_now, m_device, kept,
              std::string_view(storedText), compact(pushed))
        .run();
    Conflict c{table.name, row.id, kept, storedAt, {}, {}, {}};
    if (outcome.kept == merge::Kept::theirs) {
        c.row = storedText;
        c.children = storedChildren;
        conflicts.push_back(std::move(c));
        return false;
    }
    conflicts.push_back(std::move(c));
    if (outcome.kept == merge::Kept::yours) return true;

    // The merged row is stored as a pushed one would be: its numbers and the columns of
    // the server are written apart.
    QJsonObject merged = outcome.row;
    row.number.reset();
    row.queue.reset();
    if (table.numbered >= 0) {
        const QString column = QString::fromStdString(table.columns[std::size_t(table.numbered)]);
        const qint64 n = merged.value(column).toInteger();
        if (n >= 1) row.number = n;
        merged.remove(column);
    }
    if (table.queue >= 0) {
        const QString column = QString::fromStdString(table.columns[std::size_t(table.queue)]);
        const qint64 n = merged.value(column).toInteger();
        if (n >= 1 && n <= Schema::kMaxNumber) {
            row.queue = n;
            merged.remove(column);
        }
        row.queueDay =
            merged.value(QString::fromStdString(table.columns[std::size_t(table.queueDay)]))
                .toString()
                .toStdString();
    }
    for (const int owned : table.serverOwned)
        merged.remove(QString::fromStdString(table.columns[std::size_t(owned)]));
    row.text = compact(merged).toStdString();
    row.text.pop_back(); // the closing brace, added with the numbers
    return true;
}

// A queue number stays unique among the appointments of its local day: one another
// workstation gave that day first is replaced by the next free one of the day (the row's
// own number of that day when it already has one here), and reported as renumbered.
void Writer::queueNumber(const TableRules& table, Row& row,
                         const std::optional<CurrentRef>& before) {
    row.number.reset();
    if (!row.queue || !m_plan.utcOffset || *row.queue >= kQueueSpan) return;
    const auto day = localDay(row.queueDay, *m_plan.utcOffset);
    if (!day) return;
    qint64 claim = *day * kQueueSpan + *row.queue;
    Stmt& h = m_st.holder;
    h.args(m_ws, std::string_view(table.name), claim);
    const bool taken = h.next() && h.utf8(0) != row.id;
    h.reset();
    if (taken) {
        const bool sameDay =
            before && before->number / kQueueSpan == *day && before->number % kQueueSpan >= 1;
        const qint64 queue =
            sameDay ? before->number % kQueueSpan : freeQueueNumber(table.name, *day);
        if (queue < 1) return;
        claim = *day * kQueueSpan + queue;
        row.queue = queue;
        renumbered.push_back({table.name, row.id, queue});
    }
    row.number = claim;
}

// A visit started offline for an appointment another workstation had already started one
// for: both stay (each holds what its doctor wrote), and the workstation is told.
void Writer::secondVisit(const Row& row) {
    if (row.patientId.empty()) return;
    auto q = m_db.prepare(
        "SELECT c.row_id FROM current c JOIN versions v ON v.seq = c.seq WHERE c.workspace_id = "
        "? AND c.tbl = 'cl_visits' AND c.patient_id = ? AND c.row_id <> ? AND v.data IS NOT NULL "
        "AND json_extract(v.data, '$.appointment_id') = ? AND json_extract(v.data, "
        "'$.deleted_at') IS NULL ORDER BY json_extract(v.data, '$.started_at'), c.row_id LIMIT 1");
    q.args(m_ws, std::string_view(row.patientId), std::string_view(row.id),
           std::string_view(row.appointmentId));
    if (!q.next()) return;
    conflicts.push_back({"cl_visits", row.id, "both", {}, {}, {}, std::string(q.utf8(0))});
}

// Null data writes a deletion: the version is stored without data and the row leaves "current",
// which also frees its number. The caller passes the reference it read beforehand, and an empty
// one means there is no previous version to supersede. Returns the new version's sequence, which
// deletions() and rows() use again.
qint64 Writer::writeVersion(std::string_view table, std::string_view id, const std::string* data,
                            const std::string* children, const std::optional<CurrentRef>& before,
                            std::optional<qint64> number, std::string_view patient) {
    const qint64 seq = m_seqs.next();
    Stmt& v = m_st.version;
    v.args(seq, m_ws, table, id);
    if (data)
        v.bind(5, std::string_view(*data));
    else
        v.bind(5, nullptr);
    if (children && !children->empty())
        v.bind(6, std::string_view(*children));
    else
        v.bind(6, nullptr);
    v.run();
    v.reset();
    if (before) {
        m_st.supersede.args(m_now, seq, before->seq).run();
        m_st.supersede.reset();
    }
    if (!data) {
        m_st.unplace.args(m_ws, table, id).run();
        m_st.unplace.reset();
        return seq;
    }
    Stmt& p = m_st.place;
    p.args(m_ws, table, id, seq);
    if (number)
        p.bind(5, *number);
    else
        p.bind(5, nullptr);
    if (patient.empty())
        p.bind(6, nullptr);
    else
        p.bind(6, patient);
    p.run();
    p.reset();
    return seq;
}

void Writer::rows() {
    const auto& rules = push::tables();
    for (Planned& planned : m_plan.rows) {
        const TableRules& table = rules[std::size_t(planned.table)];
        Row& row = planned.row;
        std::string& text = row.text;
        const Seen* seen = m_plan.seenOf(table.name, row.id);
        const auto appendQueue = [&table, &row, &text] {
            if (!row.queue) return;
            text += ",\"";
            text += table.columns[std::size_t(table.queue)];
            text += "\":";
            text += std::to_string(*row.queue);
        };
        // A queue number is held only for a sender that says which day it is local to.
        const bool claims = table.queue >= 0 && row.queue && m_plan.utcOffset;
        if (table.numbered < 0 && !claims && table.serverOwned.empty() && !table.keepsPatient &&
            !seen && !planned.madeByStopped) {
            appendQueue();
            text += '}';
            placeSimple(table, row.id, text, planned.children);
            continue;
        }
        const auto before = currentRef(table.name, row.id);
        if (planned.madeByStopped && !before) {
            m_plan.problems.add(table.name, row.id, reason::kNotAllowed);
            continue;
        }
        const std::size_t conflictsBefore = conflicts.size();
        if (seen && before && !settle(table, planned, *seen, *before)) continue;
        const bool merged = conflicts.size() > conflictsBefore &&
                            conflicts.back().kept == std::string_view("merged");
        if (table.name == "cl_visits" && !before && !row.appointmentId.empty()) secondVisit(row);
        if (table.queue >= 0) {
            queueNumber(table, row, before);
            appendQueue();
        }

        if (row.number && table.numbered >= 0) {
            Stmt& h = m_st.holder;
            h.args(m_ws, std::string_view(table.name), *row.number);
            const bool taken = h.next() && h.utf8(0) != row.id;
            h.reset();
            if (taken) {
                // A row that already has a number here keeps it, so a repeated push of the
                // same row is renumbered to the same number rather than to a fresh one.
                const qint64 number =
                    before && before->number >= 1 ? before->number : freeNumber(table.name);
                row.number = number;
                renumbered.push_back({table.name, row.id, number});
            }
            text += ",\"";
            text += table.columns[std::size_t(table.numbered)];
            text += "\":";
            text += std::to_string(*row.number);
        }
        for (const int c : table.serverOwned) {
            // Columns the server computes keep the server's values; a new row starts at 0.
            const std::string& column = table.columns[std::size_t(c)];
            std::string value = "0";
            if (before) {
                const std::string path = "$." + column;
                Stmt& o = m_st.owned;
                o.args(std::string_view(path), before->seq);
                value = o.next() ? std::string(o.utf8(0)) : std::string("null");
                o.reset();
            }
            if (value == "null") continue;
            text += ",\"";
            text += column;
            text += "\":";
            text += value;
        }
        text += '}';

        // Invoices and payments name the patient whose balance they count toward.
        const bool patients = table.name == "cl_patients";
        if (table.balance) {
            m_patients.insert(row.patientId);
            if (before && !before->patientId.empty()) m_patients.insert(before->patientId);
        }
        const std::string_view patient =
            table.keepsPatient ? std::string_view(row.patientId) : std::string_view();
        const qint64 seq = writeVersion(table.name, row.id, &text,
                                        table.children.empty() ? nullptr : &planned.children,
                                        before, row.number, patient);
        if (patients) m_patientSeqs[row.id] = seq;
        if (merged) {
            conflicts[conflictsBefore].row = text;
            conflicts[conflictsBefore].children = planned.children;
        }
    }
}

void Writer::placeSimple(const TableRules& table, std::string_view id, const std::string& text,
                         const std::string& children) {
    const std::string_view name = table.name;
    const qint64 seq = m_seqs.next();
    Stmt& v = m_st.version;
    v.args(seq, m_ws, name, id, std::string_view(text));
    if (table.children.empty())
        v.bind(6, nullptr);
    else
        v.bind(6, std::string_view(children));
    v.run();
    v.reset();
    m_st.placeNew.args(m_ws, name, id, seq).run();
    m_st.placeNew.reset();
    // One changed row means that the pointer was inserted and the row is new, so there is no older
    // version to deal with. The count belongs to the latest statement, so nothing else may be run
    // between the insert and this test.
    if (m_db.changes() == 1) return;
    // Has to come before the pointer is moved, because it finds the old version through "current".
    // After the move it would mark the version just written as superseded by itself.
    m_st.supersedeCurrent.args(m_now, seq, m_ws, name, id).run();
    m_st.supersedeCurrent.reset();
    m_st.move.args(seq, m_ws, name, id).run();
    m_st.move.reset();
}

void Writer::deletions() {
    const auto& rules = push::tables();
    for (const Deletion& d : m_plan.deletions) {
        const TableRules& def = rules[std::size_t(d.table)];
        const std::string_view table = def.name;
        const auto before = currentRef(table, d.id);
        // A row that is not there, or was deleted before, is skipped without a new sequence or a
        // deletion record, so a repeated push of the same deletion changes nothing.
        if (!before) continue;
        const qint64 seq = writeVersion(table, d.id, nullptr, nullptr, before, std::nullopt, {});
        m_db.prepare("INSERT INTO deletions (seq, workspace_id, table_name, row_id) "
                     "VALUES (?, ?, ?, ?)")
            .args(seq, m_ws, table, std::string_view(d.id))
            .run();
        // The patient has to come from the old reference, as the row has just left "current". It
        // may be empty, which balances() skips.
        if (def.balance) m_patients.insert(before->patientId);
        if (table == kAttachments) {
            m_db.prepare("DELETE FROM files WHERE workspace_id = ? AND id = ?")
                .args(m_ws, std::string_view(d.id))
                .run();
            removals.append(m_store.filesDir(m_ws) + QLatin1Char('/') +
                            QString::fromStdString(d.id));
        }
    }
}

void Writer::workspace() {
    if (!m_plan.workspace) return;
    const QJsonObject& changes = *m_plan.workspace;
    static const char* const kPlain[][2] = {
        {"phone", "UPDATE workspaces SET phone = ? WHERE id = ?"},
        {"city", "UPDATE workspaces SET city = ? WHERE id = ?"},
        {"address", "UPDATE workspaces SET address = ? WHERE id = ?"},
        {"latitude", "UPDATE workspaces SET latitude = ? WHERE id = ?"},
        {"longitude", "UPDATE workspaces SET longitude = ? WHERE id = ?"}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("settings") && it->isObject()) {
            // Settings are merged key by key at the top level: stored {"a":1,"b":2} with pushed
            // {"b":3} gives {"a":1,"b":3}. A nested object is replaced as a whole, and keys that
            // were not sent stay as they are.
            QJsonObject settings =
                m_store.workspaceRecord(m_ws).value(QLatin1String("settings")).toObject();
            const QJsonObject add = it->toObject();
            for (auto a = add.begin(); a != add.end(); ++a)
                settings.insert(a.key(), *a);
            m_db.prepare("UPDATE workspaces SET settings = ? WHERE id = ?")
                .args(compact(settings), m_ws)
                .run();
            continue;
        }
        bool known = false;
        for (const auto& [name, sql] : kPlain) {
            if (key != QLatin1String(name)) continue;
            m_db.prepare(sql).args(*it, m_ws).run();
            known = true;
        }
        // Also reached by "settings" when its value is not an object. Just this key is reported;
        // the other changes are still applied.
        if (!known) m_plan.problems.add("workspace", key.toStdString(), reason::kUnknownColumn);
    }
}

void Writer::files() {
    const QString dir = m_store.filesDir(m_ws);
    for (Upload& u : m_plan.files) {
        // Runs after rows() and deletions(), so a file may arrive together with its attachment
        // row, and a file whose row this push deletes is refused. The temporary file is removed at
        // once and its name cleared, so the plan does not try again.
        if (!currentRef(kAttachments, u.id)) {
            m_plan.problems.add(kAttachments, u.id, reason::kNoRow);
            QFile::remove(u.temp);
            u.temp.clear();
            continue;
        }
        m_db.prepare("INSERT OR REPLACE INTO files (workspace_id, id, size, sha256, stored_at) "
                     "VALUES (?, ?, ?, ?, ?)")
            .args(m_ws, std::string_view(u.id), u.size, u.sha256, nowUtc())
            .run();
        moves.append({u.temp, dir + QLatin1Char('/') + QString::fromStdString(u.id)});
    }
}

// The balance of each patient touched by an invoice or a payment, from the stored rows;
// a patient version written by this push is corrected in place, else a new one is written.
void Writer::balances() {
    for (const std::string& pid : m_patients) {
        // A row that names no patient leaves an empty id in the set. A patient who does not exist
        // or has been deleted is passed over by the query below.
        if (pid.empty()) continue;
        auto patient = m_db.prepare(
            "SELECT c.seq, json_extract(v.data, '$.balance') FROM current c JOIN versions v "
            "ON v.seq = c.seq WHERE c.workspace_id = ? AND c.tbl = 'cl_patients' AND "
            "c.row_id = ? AND v.data IS NOT NULL");
        patient.args(m_ws, std::string_view(pid));
        if (!patient.next()) continue;
        const qint64 before = patient.int64(0);
        const bool hadBalance = !patient.isNull(1);
        const double old = patient.real(1);
        patient.reset();

        // Each invoice counts with what is still open and at least 0, so an overpaid one does not
        // reduce the others: 100 with 30 paid and 50 with 80 paid give 70 + 0 = 70.
        auto owed = m_db.prepare(
            "SELECT COALESCE(SUM(MAX(0, COALESCE(json_extract(v.data, '$.total'), 0) - "
            "COALESCE(json_extract(v.data, '$.paid'), 0))), 0) FROM current c "
            "JOIN versions v ON v.seq = c.seq WHERE c.workspace_id = ? AND c.tbl = 'cl_invoices' "
            "AND c.patient_id = ? AND json_extract(v.data, '$.deleted_at') IS NULL");
        owed.args(m_ws, std::string_view(pid));
        owed.next();
        auto paid = m_db.prepare("SELECT COALESCE(SUM(COALESCE(json_extract(v.data, '$.amount'), "
                                 "0)), 0) FROM current c JOIN versions v ON v.seq = c.seq WHERE "
                                 "c.workspace_id = ? AND c.tbl = 'cl_payments' AND "
                                 "c.patient_id = ?");
        paid.args(m_ws, std::string_view(pid));
        paid.next();
        const double rounded = rows::roundMoney(owed.real(0) - paid.real(0), m_currency);
        const QJsonValue balance(rounded); // bound as an integer when whole
        // An unchanged balance writes no version, which spares the workstations a patient row they
        // already have. A patient without a stored balance gets one even when it is 0.
        if (hadBalance && old == rounded) continue;

        const auto written = m_patientSeqs.find(pid);
        // The patient's version from this push is not committed yet, so no pull can have read it
        // and it may be edited. An older version may belong to the snapshot of a running pull,
        // which is why the code below adds a new one instead.
        if (written != m_patientSeqs.end()) {
            auto fix = m_db.prepare(
                "UPDATE versions SET data = json_set(data, '$.balance', ?) WHERE seq = ?");
            fix.args(balance, written->second).run();
            continue;
        }
        const qint64 seq = m_seqs.next();
        // Copies the live version, its children included, and changes only the balance. Without
        // the children the patient would lose them, since each version holds the complete set.
        m_db.prepare("INSERT INTO versions (seq, workspace_id, tbl, row_id, data, children) "
                     "SELECT ?, workspace_id, tbl, row_id, json_set(data, '$.balance', ?), "
                     "children FROM versions WHERE seq = ?")
            .args(seq, balance, before)
            .run();
        m_st.supersede.args(m_now, seq, before).run();
        m_st.supersede.reset();
        m_db.prepare("UPDATE current SET seq = ? WHERE workspace_id = ? AND tbl = 'cl_patients' "
                     "AND row_id = ?")
            .args(seq, m_ws, std::string_view(pid))
            .run();
    }
}

void pruneSuperseded(Db& db, qint64 now, qint64 keepSeconds) {
    // Shared by all pushes of the process, so pruning runs about once a minute however many
    // arrive. It starts at 0, which lets the first push after a start prune.
    static std::atomic<qint64> lastPrune{0};
    if (now - lastPrune.load() < 60) return;
    lastPrune = now;
    // With now at 100000 and 43200 seconds to keep, versions superseded before 56800 go and one
    // superseded at exactly 56800 stays. Live versions have no superseded_at and are not touched,
    // whatever their age.
    db.prepare("DELETE FROM versions WHERE superseded_at IS NOT NULL AND superseded_at < ?")
        .args(now - keepSeconds)
        .run();
}

void appendRenumbered(std::string& out, const std::vector<Renumbered>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += "{\"table\":";
        json::appendQuoted(out, list[i].table);
        out += ",\"id\":";
        json::appendQuoted(out, list[i].id);
        out += ",\"number\":";
        out += std::to_string(list[i].number);
        out += '}';
    }
    out += ']';
}

void appendConflicts(std::string& out, const std::vector<Conflict>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Conflict& c = list[i];
        if (i) out += ',';
        out += "{\"table\":";
        json::appendQuoted(out, c.table);
        out += ",\"id\":";
        json::appendQuoted(out, c.id);
        out += ",\"kept\":";
        json::appendQuoted(out, c.kept);
        if (!c.at.empty()) {
            out += ",\"at\":";
            json::appendQuoted(out, c.at);
        }
        if (!c.row.empty()) {
            out += ",\"row\":";
            out += c.row;
        }
        if (!c.children.empty()) {
            out += ",\"children\":";
            out += c.children;
        }
        if (!c.other.empty()) {
            out += ",\"other\":";
            json::appendQuoted(out, c.other);
        }
        out += '}';
    }
    out += ']';
}

// Tapes kept between pushes: a push parses into node memory an earlier one has already
// touched instead of faulting in fresh pages. A few are kept, none larger than a push of a
// few hundred rows of every table needs.
class TapeShelf final {
public:
    static constexpr std::size_t kKeep = 4;
    static constexpr std::size_t kMaxNodes = 1 << 16;

    // A tape may still hold the nodes of an earlier push, so the caller has to parse into it
    // before reading. When the shelf is empty a new tape is made instead of waiting for one, so
    // the number in use at once is not limited.
    std::unique_ptr<json::Tape> take() {
        const std::lock_guard lock(m_mutex);
        if (m_tapes.empty()) return std::make_unique<json::Tape>();
        auto tape = std::move(m_tapes.back());
        m_tapes.pop_back();
        return tape;
    }
    void give(std::unique_ptr<json::Tape> tape) {
        // Together the two limits bound what stays on the shelf to 4 tapes of at most 65536 nodes.
        // A tape that is too large or finds the shelf full is destroyed on return.
        if (tape->capacity() > kMaxNodes) return;
        const std::lock_guard lock(m_mutex);
        if (m_tapes.size() < kKeep) m_tapes.push_back(std::move(tape));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<json::Tape>> m_tapes;
};

// A tape taken from the shelf for one push and put back after it.
class ShelvedTape final {
public:
    // Tied to a scope so that the tape goes back on every return and exception. The shelf is held
    // by reference and has to outlive this object, which the static one in storePush() does.
    explicit ShelvedTape(TapeShelf& shelf) : m_shelf(shelf), m_tape(shelf.take()) {}
    ShelvedTape(const ShelvedTape&) = delete;
    ShelvedTape& operator=(const ShelvedTape&) = delete;
    ~ShelvedTape() { m_shelf.give(std::move(m_tape)); }
    json::Tape& operator*() const { return *m_tape; }

private:
    TapeShelf& m_shelf;
    std::unique_ptr<json::Tape> m_tape;
};

} // namespace

Response handlePush(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    // An empty body is read as an empty object, so it is answered as a push with nothing in it and
    // not as a malformed one.
    const std::string_view body = req.body.empty() ? std::string_view("{}") : req.body;
    return storePush(ctx.store, *device, body, ctx.now(), ctx.opts.keepVersionsSeconds);
}

Response storePush(Store& store, const Device& pusher, std::string_view body, qint64 now,
                   qint64 keepVersionsSeconds) {
    const Device* device = &pusher;
    static TapeShelf shelf;
    const ShelvedTape shelved(shelf);
    json::Tape& tape = *shelved;
    if (!tape.parse(body) || tape[0].kind != json::Kind::Object) return badRequest();

    bool doctor = false;
    QString currency;
    Members members;
    {
        const std::lock_guard lock(store.db().mutex());
        const auto member = store.memberById(device->memberId);
        doctor = member && member->active && member->isDoctor();
        currency = store.workspaceCurrency(device->workspaceId);
        auto q = store.db().prepare("SELECT id, role, is_active FROM members WHERE account_id = ?");
        q.args(device->accountId);
        while (q.next()) {
            const QString role = q.text(1);
            members[std::to_string(q.int64(0))] = {role == QLatin1String("owner") ||
                                                       role == QLatin1String("manager"),
                                                   q.int64(2) != 0};
        }
    }

    // Everything that does not need the stored rows happens before the lock.
    Plan plan;
    try {
        push::planPush(plan, tape, device->workspaceId, doctor, members,
                       store.filesDir(device->workspaceId));
    } catch (const BadRequest&) {
        return badRequest();
    }

    std::vector<Renumbered> renumbered;
    std::vector<Conflict> conflicts;
    QList<QPair<QString, QString>> moves;
    QStringList removals;
    {
        const std::lock_guard lock(store.db().mutex());
        Tx tx(store.db());
        Writer w(store, *device, plan, currency);
        w.rows();
        w.deletions();
        w.workspace();
        w.files();
        w.balances();
        pruneSuperseded(store.db(), now, keepVersionsSeconds);
        w.finish();
        tx.commit();
        renumbered = std::move(w.renumbered);
        conflicts = std::move(w.conflicts);
        moves = std::move(w.moves);
        removals = std::move(w.removals);
    }
    for (const auto& [temp, final] : std::as_const(moves)) {
        QFile::remove(final);
        QFile::rename(temp, final);
    }
    for (Upload& u : plan.files)
        u.temp.clear(); // moved into place
    for (const QString& path : std::as_const(removals))
        QFile::remove(path);

    std::string out = "{\"renumbered\":";
    appendRenumbered(out, renumbered);
    out += ",\"problems\":";
    plan.problems.appendJson(out);
    if (!conflicts.empty()) {
        out += ",\"conflicts\":";
        appendConflicts(out, conflicts);
    }
    out += '}';
    Response r;
    r.body = std::move(out);
    return r;
}
