// Row rules shared across the synchronisation handlers.
#include "rows.h"

#include "desk/core/schema/schema.h"

#include <QSet>

#include <cmath>

namespace rows {

// Answers three questions about clinic rows: whether a table is on the fixed list of doctors'
// tables, what a row currently holds, and how an amount is rounded. Table names are compared
// exactly, and rounding is left to Schema.
bool doctorsOnly(const QString& table) {
    static const QSet<QString> set{
        QStringLiteral("cl_visits"),          QStringLiteral("cl_prescriptions"),
        QStringLiteral("cl_medical_reports"), QStringLiteral("cl_dental_items"),
        QStringLiteral("cl_treatment_plans"), QStringLiteral("cl_perio_charts"),
        QStringLiteral("cl_pregnancies"),     QStringLiteral("cl_vaccinations")};
    return set.contains(table);
}

std::optional<QJsonObject> current(Store& store, qint64 workspaceId, const QString& table,
                                   const QString& id) {
    // The pointer in "current" picks one version by its seq, so superseded versions are not read.
    auto q = store.db().prepare("SELECT v.data FROM current c JOIN versions v ON v.seq = c.seq "
                                "WHERE c.workspace_id = ? AND c.tbl = ? AND c.row_id = ?");
    q.args(workspaceId, table, id);
    // A version with NULL data counts as no row. Text that does not parse comes back as an empty
    // object, not nullopt.
    if (!q.next() || q.isNull(0)) return std::nullopt;
    return parseObject(q.text(0));
}

double roundMoney(double value, const QString& currency) {
    return Schema::roundMoney(value, currency);
}

} // namespace rows
