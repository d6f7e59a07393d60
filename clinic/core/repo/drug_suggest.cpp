// Drug suggestions: the trigram index, its triggers, and the queries that use it.
#include "clinic/core/repo/drug_suggest.h"

#include "clinic/core/repo/trigram_index.h"
#include "desk/core/util/text.h"

namespace DrugSuggest {

namespace {

// Up to this many candidates, sorting them by name is quick; beyond it the text is common
// enough that walking the names in order reaches the limit sooner.
constexpr int kCandidateBudget = 3000;

const QString kTable = QStringLiteral("drugs_fts");
const QString kVocab = QStringLiteral("drugs_fts_terms");
// The last object made by install: its presence marks a complete install.
const QString kDone = QStringLiteral("ix_drugs_name");

// The folded query text: the same folding as the stored search text, so that every
// spelling variant the catalogue folds (ئ, ؤ, tatweel) also folds when typed.
QString folded(const QString& text) {
    return util::searchKey(text);
}

} // namespace

namespace {

// Each text is indexed with a trailing blank, so that every pair of characters of the text
// begins some trigram: two-letter queries are answered from the trigram terms.
trigram::Index index() {
    return {QStringLiteral("drugs"),
            kTable,
            {QStringLiteral("search")},
            QStringLiteral("search"),
            [](const QString& row) {
                return QStringList{QStringLiteral("COALESCE(") + row +
                                   QStringLiteral(".search, '') || ' '")};
            }};
}

} // namespace

bool ready(LocalDb& db) {
    return trigram::exists(db, kDone);
}

namespace {
trigram::Steps steps(LocalDb& db) {
    return {[&db] { return ready(db); },
            [&db] {
                db.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + kVocab +
                        QStringLiteral(" USING fts5vocab(") + kTable + QStringLiteral(", row)"));
            },
            [&db] {
                db.exec(QStringLiteral("CREATE INDEX ") + kDone +
                        QStringLiteral(" ON drugs (name)"));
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

Rows plain(LocalDb& db, const QString& text, int limit) {
    const QString q = folded(text);
    if (q.size() < 2) return {};
    QString like = q;
    like.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return db.q(QStringLiteral("SELECT * FROM drugs WHERE search LIKE ? ESCAPE '\\' ORDER BY name "
                               "LIMIT ?"),
                {QLatin1Char('%') + like + QLatin1Char('%'), limit});
}

Rows suggest(LocalDb& db, const QString& text, int limit) {
    const QString q = folded(text);
    if (q.size() < 2) return {};
    if (!ready(db)) return plain(db, text, limit);

    QString match;
    if (q.size() >= 3) {
        match = trigram::phrase(q);
    } else {
        // Two characters: every trigram term that begins with them (the index's own case
        // folding lower-cases the terms as it does the query).
        // U+10FFFF sorts after every character in the index's UTF-8 byte order.
        const QString upper = q + QChar(0xDBFF) + QChar(0xDFFF);
        QStringList terms;
        for (const auto& r : db.q(QStringLiteral("SELECT term FROM ") + kVocab +
                                      QStringLiteral(" WHERE term >= ? AND term < ?"),
                                  {q, upper}))
            terms << trigram::phrase(r.value(QStringLiteral("term")).toString());
        if (terms.isEmpty()) return {};
        match = terms.join(QStringLiteral(" OR "));
    }

    // Candidates are a superset (the index folds case on its own); instr keeps the exact
    // substring matches.
    const QString candidates = QStringLiteral("SELECT rowid FROM ") + kTable +
                               QStringLiteral(" WHERE ") + kTable + QStringLiteral(" MATCH ?");
    const bool common = db.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + candidates +
                                      QStringLiteral(" LIMIT ?)"),
                                  {match, kCandidateBudget + 1}) > kCandidateBudget;
    if (common)
        // The walk checks each name against the candidate set before reading its row, so
        // names that cannot match (a Latin text walking past Arabic names) cost little.
        return db.q(QStringLiteral("SELECT * FROM drugs INDEXED BY ") + kDone +
                        QStringLiteral(" WHERE rowid IN (") + candidates +
                        QStringLiteral(") AND instr(search, ?) > 0 ORDER BY name LIMIT ?"),
                    {match, q, limit});
    return db.q(QStringLiteral("SELECT * FROM drugs WHERE rowid IN (") + candidates +
                    QStringLiteral(") AND instr(search, ?) > 0 ORDER BY name LIMIT ?"),
                {match, q, limit});
}

} // namespace DrugSuggest
