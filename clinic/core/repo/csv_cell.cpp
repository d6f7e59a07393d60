// CSV cells of the export: formula neutralising and quoting.
#include "clinic/core/repo/csv_cell.h"

#include "desk/core/util/values.h"

#include <QRegularExpression>

namespace {

const QString& formulaStarts() {
    static const QString starts = QStringLiteral("=+-@\t\r");
    return starts;
}

bool runsAsFormula(const QVariant& value, const QString& text) {
    if (text.isEmpty() || value.typeId() != QMetaType::QString) return false;
    if (!formulaStarts().contains(text.front())) return false;
    // A sign, digits and an optional fraction are exempt: "-12.50" stays bare, while "+963 933"
    // has a space and is guarded.
    static const QRegularExpression signedNumber(QStringLiteral("^[+-]\\d+(\\.\\d+)?$"));
    return !signedNumber.match(text).hasMatch();
}

} // namespace

QString csvCell(const QVariant& value) {
    QString text = util::s(value);
    // Done before the quoting, so the apostrophe lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (runsAsFormula(value, text)) text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too.
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString csvUnguarded(const QString& cell) {
    // The size is tested first, keeping at(1) in range for a lone apostrophe.
    if (cell.size() >= 2 && cell.front() == QLatin1Char('\'') &&
        formulaStarts().contains(cell.at(1)))
        return cell.mid(1);
    return cell;
}
