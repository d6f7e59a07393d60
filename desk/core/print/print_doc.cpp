#include "desk/core/print/print_doc.h"

#include <QRegularExpression>

QString docName(const PrintDoc& doc) {
    QString name = doc.title.trimmed();
    if (const QString n = doc.number.trimmed(); !n.isEmpty()) name += QLatin1Char(' ') + n;
    if (const QString who = doc.subject.simplified(); !who.isEmpty())
        name += (name.isEmpty() ? QString() : QStringLiteral(" - ")) + who;
    // Windows refuses these in file names; a slash would also make a folder elsewhere.
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    name.replace(refused, QStringLiteral(" "));
    name = name.simplified();
    // A name ending in a dot or a space is refused on Windows too.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    constexpr int kLongest = 120;
    if (name.size() > kLongest) name = name.left(kLongest).trimmed();
    return name.isEmpty() ? QStringLiteral("document") : name;
}
