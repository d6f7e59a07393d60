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

QString searchKey(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            u = u'0' + (u - 0x0660);
        else if (u >= 0x06F0 && u <= 0x06F9)
            u = u'0' + (u - 0x06F0);
        // Skipped before the blank is looked at, so a mark neither ends a word nor writes a
        // pending blank.
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640) continue;
        if (QChar(u).isSpace() || u == 0x200B) {
            // A blank is only remembered here and written before the next kept character. Leading
            // blanks are never noted and trailing ones never written: "  a  b " gives "a b".
            blank = !out.isEmpty();
            continue;
        }
        switch (u) {
        case 0x0623:
        case 0x0625:
        case 0x0622:
        case 0x0671:
            u = 0x0627;
            break;
        case 0x0629:
            u = 0x0647;
            break;
        case 0x0649:
        case 0x0626:
            u = 0x064A;
            break;
        case 0x0624:
            u = 0x0648;
            break;
        default:
            // Only characters without a folding of their own reach the lower-casing.
            u = QChar(u).toLower().unicode();
        }
        if (blank) out += QLatin1Char(' ');
        blank = false;
        out += QChar(u);
    }
    return out;
}

} // namespace util
