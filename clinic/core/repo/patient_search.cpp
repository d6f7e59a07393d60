// Patient search: the trigram index, its triggers, and the query that uses it.
#include "clinic/core/repo/patient_search.h"

#include "clinic/core/repo/trigram_index.h"
#include "desk/core/util/text.h"

#include <QSet>
#include <algorithm>

namespace PatientSearch {

namespace {

// Beyond this many trigram candidates the text is common enough that walking the name
// index in order reaches the limit sooner than sorting every candidate.
constexpr int kCandidateBudget = 3000;

const QString kTable = QStringLiteral("cl_patients_fts");

// The plain query's condition with the folded name as a fourth alternative. Arguments: like,
// like, text, folded like.
QString condition() {
    QString c = QStringLiteral("(name LIKE ? ESCAPE '\\' OR phone LIKE ? ESCAPE '\\' OR "
                               "CAST(file_no AS TEXT) = ?");
    c += QStringLiteral(" OR ") + keySql(QStringLiteral("name")) +
         QStringLiteral(" LIKE ? ESCAPE '\\'");
    // The row's own column comes last: every other term is read from the search index.
    return c + QStringLiteral(") AND deleted_at IS NULL");
}

// The LIKE pattern "contains `text`": the text's own %, _ and backslash (the escape) are
// escaped, so that a typed "%" finds a percent sign and not every patient.
QString containing(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

QString key(const QString& text) {
    return util::searchKey(text);
}

QString keySql(const QString& column) {
    return QStringLiteral("search_key(") + column + QLatin1Char(')');
}

namespace {

// The last object made below marks a complete install. A database completed before an
// index was added here is not complete any more: its fill runs again (finding every row
// indexed) and ends by making what is missing.
const QString kDone = QStringLiteral("ix_cl_invoices__visit_id_");

trigram::Index index() {
    return {QStringLiteral("cl_patients"),
            kTable,
            {QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("nkey")},
            QStringLiteral("name, phone"),
            [](const QString& row) {
                return QStringList{row + QStringLiteral(".name"), row + QStringLiteral(".phone"),
                                   keySql(row + QStringLiteral(".name"))};
            }};
}

// The plain indexes made once every row is indexed, in order, each statement one step.
const QList<QPair<QString, QString>> kIndexes{
    // The walks in name order read every term of the search from this index and visit the
    // table only for rows that match.
    {QStringLiteral("ix_cl_patients_search"), QStringLiteral("cl_patients (name, phone, file_no)")},
    // The day list looks up each appointment's visit and invoices.
    {QStringLiteral("ix_cl_visits__appointment_id_"), QStringLiteral("cl_visits (appointment_id)")},
    {QStringLiteral("ix_cl_invoices__appointment_id_"),
     QStringLiteral("cl_invoices (appointment_id)")},
    // Today's reminders read the follow-ups due around the day, and for each one whether the
    // patient has an appointment coming (without these, every coming appointment per
    // follow-up: seconds in a clinic of a few years).
    {QStringLiteral("ix_cl_visits__follow_up_on_"), QStringLiteral("cl_visits (follow_up_on)")},
    {QStringLiteral("ix_cl_appointments__patient_id__starts_at_"),
     QStringLiteral("cl_appointments (patient_id, starts_at)")},
    // The reception's alerts after every synchronisation read the day's finished visits and
    // whether each has its invoice.
    {QStringLiteral("ix_cl_visits__finished_at_"), QStringLiteral("cl_visits (finished_at)")},
    {kDone, QStringLiteral("cl_invoices (visit_id)")},
};

} // namespace

bool ready(LocalDb& db) {
    return trigram::exists(db, kDone);
}

namespace {
trigram::Steps steps(LocalDb& db) {
    return {[&db] { return ready(db); },
            {},
            [&db] {
                for (const auto& [name, on] : kIndexes) {
                    if (trigram::exists(db, name)) continue;
                    db.exec(QStringLiteral("CREATE INDEX ") + name + QStringLiteral(" ON ") + on);
                    return name == kDone;
                }
                return true;
            }};
}
} // namespace

bool install(LocalDb& db, int rowsAtOnce) {
    return trigram::install(db, index(), steps(db), rowsAtOnce);
}

bool fillSome(LocalDb& db, qint64& after, int rows) {
    return trigram::fillStep(db, index(), steps(db), after, rows);
}

namespace {
Rows recent(LocalDb& db, int limit) {
    return db.q(QStringLiteral("SELECT * FROM cl_patients WHERE deleted_at IS NULL ORDER BY "
                               "COALESCE(last_visit_at, created_at) DESC LIMIT ?"),
                {limit});
}
} // namespace

Rows plain(LocalDb& db, const QString& text, int limit) {
    const QString t = util::latinDigits(text.trimmed());
    if (t.isEmpty()) return recent(db, limit);
    const QString like = containing(t);
    return db.q(
        QStringLiteral("SELECT * FROM cl_patients WHERE deleted_at IS NULL AND (name LIKE ? "
                       "ESCAPE '\\' OR phone LIKE ? ESCAPE '\\' OR CAST(file_no AS TEXT) = ?) "
                       "ORDER BY name LIMIT ?"),
        {like, like, t, limit});
}

namespace {

Rows matches(LocalDb& db, const QString& t, int limit);

// The live patient whose file number is exactly `t` (a whole number written without
// leading zeros), if any.
std::optional<Row> byFileNo(LocalDb& db, const QString& t) {
    bool whole = false;
    const qint64 number = t.toLongLong(&whole);
    if (!whole || number <= 0 || QString::number(number) != t) return std::nullopt;
    return db.one(QStringLiteral("SELECT * FROM cl_patients WHERE file_no = ? AND deleted_at IS "
                                 "NULL LIMIT 1"),
                  {number});
}

} // namespace

namespace {

// The live patients whose name begins with `t` as written, in name order: a range of the
// name index (a scan of the table while the index is being made).
Rows startingWith(LocalDb& db, const QString& t, int limit) {
    const QString past = t + QString::fromUcs4(U"\U0010FFFF");
    const QString from = ready(db) ? QStringLiteral("cl_patients INDEXED BY ix_cl_patients_search")
                                   : QStringLiteral("cl_patients");
    return db.q(QStringLiteral("SELECT * FROM ") + from +
                    QStringLiteral(" WHERE name >= ? AND name < ? AND deleted_at IS NULL "
                                   "ORDER BY name LIMIT ?"),
                {t, past, limit});
}

// The names that begin with what was typed (as written or folded) come before those that
// only contain it (the first name before a father's name that happens to match), each group
// in name order: Enter on the first row opens the patient the receptionist began to type.
// The names that begin with the text as written are read on their own as well, so that many
// names merely containing it cannot push them past the limit.
Rows startsFirst(LocalDb& db, const QString& t, const Rows& rows, int limit) {
    const QString f = key(t);
    QSet<QString> seen;
    Rows begins, within;
    const auto take = [&](const Row& r) {
        const QString id = util::s(r.value(QStringLiteral("id")));
        if (seen.contains(id)) return;
        seen.insert(id);
        const QString name = util::s(r.value(QStringLiteral("name")));
        (name.startsWith(t) || key(name).startsWith(f) ? begins : within).append(r);
    };
    for (const Row& r : startingWith(db, t, limit))
        take(r);
    for (const Row& r : rows)
        take(r);
    std::stable_sort(begins.begin(), begins.end(), [](const Row& a, const Row& b) {
        return util::s(a.value(QStringLiteral("name"))) < util::s(b.value(QStringLiteral("name")));
    });
    begins.append(within);
    if (begins.size() > limit) begins.resize(limit);
    return begins;
}

} // namespace

Rows search(LocalDb& db, const QString& text, int limit) {
    const QString t = util::latinDigits(text.trimmed());
    if (t.isEmpty()) return recent(db, limit);
    Rows rows = startsFirst(db, t, matches(db, t, limit), limit);
    // A typed file number names one file: it comes first, before the names and phones
    // that merely contain the digits, so Enter on the first row opens it.
    if (const std::optional<Row> file = byFileNo(db, t); file && limit > 0) {
        const QVariant id = file->value(QStringLiteral("id"));
        rows.removeIf([&id](const Row& r) { return r.value(QStringLiteral("id")) == id; });
        rows.prepend(*file);
        if (rows.size() > limit) rows.resize(limit);
    }
    return rows;
}

namespace {

Rows matches(LocalDb& db, const QString& t, int limit) {
    const QString f = key(t);
    const QString like = containing(t);
    const QString flike = containing(f);
    const QVariantList args{like, like, t, flike};
    if (!ready(db))
        // The same condition over the table itself while the index is being completed.
        return db.q(QStringLiteral("SELECT * FROM cl_patients WHERE ") + condition() +
                        QStringLiteral(" ORDER BY name LIMIT ?"),
                    args + QVariantList{limit});

    // Trigrams need three characters of both forms (% and _ are plain text on both sides).
    const bool indexed = t.size() >= 3 && f.size() >= 3;
    const QString match = trigram::phrase(t) + QStringLiteral(" OR ") + trigram::phrase(f);
    if (!indexed)
        return db.q(QStringLiteral("SELECT * FROM cl_patients INDEXED BY ix_cl_patients_search "
                                   "WHERE ") +
                        condition() + QStringLiteral(" ORDER BY name LIMIT ?"),
                    args + QVariantList{limit});

    const QString candidates = QStringLiteral("SELECT rowid FROM ") + kTable +
                               QStringLiteral(" WHERE ") + kTable + QStringLiteral(" MATCH ?");
    // Every candidate is checked against the full condition: the index finds a superset
    // (case folding, stale entries). The file number has its own index.
    const QString where = QStringLiteral(" AND ") + condition();
    const bool common = db.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + candidates +
                                      QStringLiteral(" LIMIT ?)"),
                                  {match, kCandidateBudget + 1}) > kCandidateBudget;
    if (common)
        // Many candidates: walk the names in order against the candidate set, which reaches
        // the limit long before sorting every candidate would end.
        return db.q(QStringLiteral("SELECT * FROM cl_patients INDEXED BY ix_cl_patients_search "
                                   "WHERE (rowid IN (") +
                        candidates + QStringLiteral(") OR file_no = ?)") + where +
                        QStringLiteral(" ORDER BY name LIMIT ?"),
                    QVariantList{match, t} + args + QVariantList{limit});
    return db.q(QStringLiteral("SELECT * FROM cl_patients WHERE rowid IN (") + candidates +
                    QLatin1Char(')') + where +
                    QStringLiteral(" UNION SELECT * FROM cl_patients WHERE file_no = ?") + where +
                    QStringLiteral(" ORDER BY name LIMIT ?"),
                QVariantList{match} + args + QVariantList{t} + args + QVariantList{limit});
}

} // namespace

} // namespace PatientSearch
