// CSV cells of the export: formula neutralising and quoting.
#include "clinic/core/repo/csv_cell.h"

#include "desk/core/util/values.h"

#include <QRegularExpression>

namespace {

bool runsAsFormula(const QVariant& value, const QString& text) {
    // The type decides first: a stored number −5 is left alone, while only texts go on to the
    // character test.
    if (text.isEmpty() || value.typeId() != QMetaType::QString) return false;
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (!starts.contains(text.front())) return false;
    // The whole text must be a signed number: "-12.5" stays as it is, but "-2+3" gets the
    // apostrophe.
    static const QRegularExpression signedNumber(QStringLiteral("^[+-]\\d+(\\.\\d+)?$"));
    return !signedNumber.match(text).hasMatch();
}

} // namespace

QString csvCell(const QVariant& value) {
    QString text = util::s(value);
    // Done before quoting, so the apostrophe lands inside the quotes.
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
