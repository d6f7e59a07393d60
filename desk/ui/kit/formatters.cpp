// The two input filters.
#include "desk/ui/kit/formatters.h"

#include "desk/core/util/text.h"

namespace kit {

namespace {
// Rewrites the text on each edit instead of only judging it. The static clean() functions
// normalise digits and separators and drop other characters; apply() then stores the result as
// Acceptable, or answers Invalid so that the line edit keeps its previous text.
QString keepOnly(const QString& text, QChar extra) {
    QString out;
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == extra) out += c;
    return out;
}

QValidator::State apply(const std::optional<QString>& cleaned, QString& input, int& pos) {
    if (!cleaned) return QValidator::Invalid;
    input = *cleaned;
    // Cleaning can shorten the text, so the old position might lie past its end.
    pos = int(input.size());
    return QValidator::Acceptable;
}
} // namespace

std::optional<QString> DigitsFormatter::clean(const QString& text) {
    QString t = util::latinDigits(text);
    t.replace(QChar(0x066B), QLatin1Char('.'));
    t = keepOnly(t, QLatin1Char('.'));
    // "12a.5" becomes "12.5", while "1.2.3" is refused; an empty text passes.
    if (t.count(QLatin1Char('.')) > 1) return std::nullopt;
    return t;
}

QValidator::State DigitsFormatter::validate(QString& input, int& pos) const {
    return apply(clean(input), input, pos);
}

std::optional<QString> DateFormatter::clean(const QString& text) {
    QString t = util::latinDigits(text);
    t.replace(QLatin1Char('/'), QLatin1Char('-'));
    t = keepOnly(t, QLatin1Char('-'));
    if (t.size() > 10) return std::nullopt;
    return t;
}

QValidator::State DateFormatter::validate(QString& input, int& pos) const {
    return apply(clean(input), input, pos);
}

} // namespace kit
