// JSON values written as script literals: the one way the application puts data into a
// page's script, never by pasting text into source.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// `value` as a literal of the page's script language (JSON is one), safe inside a <script>
// element too: "<" and ">" (which only occur inside strings there) and the two line
// separators are written as escapes, so no text can close the element or break the line.
[[nodiscard]] inline QString scriptLiteral(const QJsonValue& value) {
    QByteArray json;
    if (value.isObject()) {
        json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        json = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // A single value is written as the one element of an array (undefined turns null).
        json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        json = json.mid(1, json.size() - 2);
    }
    QString text = QString::fromUtf8(json);
    text.replace(QLatin1Char('<'), QLatin1String("\\u003c"))
        .replace(QLatin1Char('>'), QLatin1String("\\u003e"))
        .replace(QChar(0x2028), QLatin1String("\\u2028"))
        .replace(QChar(0x2029), QLatin1String("\\u2029"));
    return text;
}
