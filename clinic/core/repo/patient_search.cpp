// Patient search: the trigram index, its triggers, and the query that uses it.
#include "clinic/core/repo/patient_search.h"

#include "desk/core/util/drug_search.h"
#include "desk/core/util/text.h"

namespace PatientSearch {

namespace {

// Beyond this many trigram candidates the text is common enough that walking the name
// index in order reaches the limit sooner than sorting every candidate.
constexpr int kCandidateBudget = 3000;

const QString kTable = QStringLiteral("cl_patients_fts");

// The plain query's condition, with the folded name as a fourth alternative when
// `folded` is set. Arguments: like, like, text[, folded like].
QString condition(bool folded) {
    QString c = QStringLiteral("deleted_at IS NULL AND (name LIKE ? OR phone LIKE ? OR "
                               "CAST(file_no AS TEXT) = ?");
    if (folded)
        c += QStringLiteral(" OR ") + keySql(QStringLiteral("name")) + QStringLiteral(" LIKE ?");
    return c + QLatin1Char(')');
}

QString phrase(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString key(const QString& text) {
    return DrugSearch::normalize(text).trimmed();
}

QString keySql(const QString& column) {
    return QStringLiteral("search_key(") + column + QLatin1Char(')');
}

void install(LocalDb& db) {
    const auto exists = [&db] {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?"),
                         {QStringLiteral("cl_patients_fts_ad")}) > 0;
    };
    if (exists()) return;
    db.batch([&](LocalDb::Tx&) {
        // Another process may have built it while this one waited for the write lock.
        if (exists()) return;
        const QString values =
            QStringLiteral(" (rowid, name, phone, nkey) VALUES (new.rowid, new.name, new.phone, ") +
            keySql(QStringLiteral("new.name")) + QStringLiteral(");");
        db.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + kTable +
                QStringLiteral(" USING fts5(name, phone, nkey, tokenize='trigram')"));
        db.exec(QStringLiteral("DELETE FROM ") + kTable);
        // INSERT OR REPLACE removes the old row without delete triggers (recursive triggers
        // are off), so its index entry goes before the insert.
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS cl_patients_fts_bi BEFORE INSERT ON "
                               "cl_patients BEGIN DELETE FROM ") +
                kTable +
                QStringLiteral(" WHERE rowid IN (SELECT rowid FROM cl_patients WHERE id = "
                               "new.id); END"));
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS cl_patients_fts_ai AFTER INSERT ON "
                               "cl_patients BEGIN INSERT INTO ") +
                kTable + values + QStringLiteral(" END"));
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS cl_patients_fts_au AFTER UPDATE OF "
                               "name, phone ON cl_patients BEGIN DELETE FROM ") +
                kTable + QStringLiteral(" WHERE rowid = old.rowid; INSERT INTO ") + kTable +
                values + QStringLiteral(" END"));
        db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS cl_patients_fts_ad AFTER DELETE ON "
                               "cl_patients BEGIN DELETE FROM ") +
                kTable + QStringLiteral(" WHERE rowid = old.rowid; END"));
        db.exec(QStringLiteral("INSERT INTO ") + kTable +
                QStringLiteral(" (rowid, name, phone, nkey) SELECT rowid, name, phone, ") +
                keySql(QStringLiteral("name")) + QStringLiteral(" FROM cl_patients"));
    });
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
    const QString like = QLatin1Char('%') + t + QLatin1Char('%');
    return db.q(QStringLiteral("SELECT * FROM cl_patients WHERE ") + condition(false) +
                    QStringLiteral(" ORDER BY name LIMIT ?"),
                {like, like, t, limit});
}

Rows search(LocalDb& db, const QString& text, int limit) {
    const QString t = util::latinDigits(text.trimmed());
    if (t.isEmpty()) return recent(db, limit);
    const QString f = key(t);
    const QString like = QLatin1Char('%') + t + QLatin1Char('%');
    const QString flike = QLatin1Char('%') + f + QLatin1Char('%');
    const QVariantList args{like, like, t, flike};

    // Trigrams need three characters of both forms, and LIKE's own wildcards have no
    // trigram equivalent.
    const bool wild = t.contains(QLatin1Char('%')) || t.contains(QLatin1Char('_'));
    bool indexed = !wild && t.size() >= 3 && f.size() >= 3;
    const QString match = phrase(t) + QStringLiteral(" OR ") + phrase(f);
    if (indexed) {
        const double candidates =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ") + kTable +
                          QStringLiteral(" WHERE ") + kTable + QStringLiteral(" MATCH ? LIMIT ?)"),
                      {match, kCandidateBudget + 1});
        indexed = candidates <= kCandidateBudget;
    }
    if (!indexed)
        return db.q(QStringLiteral("SELECT * FROM cl_patients INDEXED BY ix_cl_patients__name_ "
                                   "WHERE ") +
                        condition(true) + QStringLiteral(" ORDER BY name LIMIT ?"),
                    args + QVariantList{limit});

    // The trigram candidates and the file number's own index, each checked against the
    // full condition (the index finds a superset: case folding, stale entries).
    const QString where = QStringLiteral(" AND ") + condition(true);
    return db.q(QStringLiteral("SELECT * FROM cl_patients WHERE rowid IN (SELECT rowid FROM ") +
                    kTable + QStringLiteral(" WHERE ") + kTable + QStringLiteral(" MATCH ?)") +
                    where + QStringLiteral(" UNION SELECT * FROM cl_patients WHERE file_no = ?") +
                    where + QStringLiteral(" ORDER BY name LIMIT ?"),
                QVariantList{match} + args + QVariantList{t} + args + QVariantList{limit});
}

} // namespace PatientSearch
