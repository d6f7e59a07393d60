// Digit and letter folding for typed queries.
#include "desk/core/util/text.h"

namespace util {

QString latinDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

QString fold(const QString& text) {
    const QString lower = latinDigits(text).toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if (u >= 0x064B && u <= 0x0652) continue;
        switch (u) {
        case 0x0623:
        case 0x0625:
        case 0x0622:
            out += QChar(0x0627);
            break;
        case 0x0629:
            out += QChar(0x0647);
            break;
        case 0x0649:
            out += QChar(0x064A);
            break;
        default:
            out += c;
        }
    }
    return out.trimmed();
}

} // namespace util
