// Drug-name folding: normalisation of spelling variants and a consonant skeleton that
// makes Arabic and Latin spellings of one name meet.
#include "desk/core/util/drug_search.h"

#include "desk/core/util/text.h"
#include "desk/core/util/values.h"

#include <QHash>
#include <QRegularExpression>

namespace DrugSearch {

namespace {

// Built once, on the first call. The range is the whole Arabic block, so it also takes in پ, ڤ and
// گ, Arabic punctuation and Arabic-Indic digits.
const QRegularExpression& arabicPattern() {
    static const QRegularExpression re(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    return re;
}

// Gives letters that sound alike one Latin consonant, and the pairs agree with the Latin folding
// in wordSkeleton: ب and پ are both b, as p becomes b there, and ج, غ and گ are j, as g is.
QChar arabicToLatin(QChar c) {
    static const QHash<char16_t, char> table{
        {u'ب', 'b'}, {u'پ', 'b'}, {u'ت', 't'}, {u'ث', 's'}, {u'ج', 'j'}, {u'خ', 'k'}, {u'د', 'd'},
        {u'ذ', 's'}, {u'ر', 'r'}, {u'ز', 's'}, {u'س', 's'}, {u'ش', 's'}, {u'ص', 's'}, {u'ض', 'd'},
        {u'ط', 't'}, {u'ظ', 's'}, {u'غ', 'j'}, {u'ف', 'f'}, {u'ڤ', 'f'}, {u'ق', 'k'}, {u'ك', 'k'},
        {u'گ', 'j'}, {u'ل', 'l'}, {u'م', 'm'}, {u'ن', 'n'},
    };
    const auto it = table.constFind(c.unicode());
    // A null QChar means the letter has no consonant here, as with ا, و and ي; the caller then
    // leaves it out.
    return it == table.cend() ? QChar() : QChar(QLatin1Char(*it));
}

// Expects text already in lower case, which normalize() sees to: a capital would be dropped like
// punctuation.
bool latinLowerOrDigit(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QString collapseRuns(const QString& w) {
    QString out;
    out.reserve(w.size());
    for (const QChar c : w)
        if (out.isEmpty() || out.back() != c) out += c;
    return out;
}

// Both branches must end in the same consonants for one name: "panadol" loses its vowels and turns
// p into b, "بنادول" goes through the table, and both give "bndl". A change to one branch needs
// its match in the other.
QString wordSkeleton(const QString& word) {
    QString out;
    if (hasArabic(word)) {
        for (const QChar c : word) {
            if (const QChar l = arabicToLatin(c); !l.isNull())
                out += l;
            else if (latinLowerOrDigit(c))
                out += c;
        }
        // Runs are collapsed only after the vowels are gone, so equal consonants that a vowel kept
        // apart merge too: "mama" becomes "mm", then "m".
        return collapseRuns(out);
    }
    // A c before e, i or y sounds as s. This has to come before the switch below, which turns each
    // remaining c into k.
    static const QRegularExpression softC(QStringLiteral("c(?=[eiy])"));
    QString w = word;
    w.replace(softC, QStringLiteral("s"));
    // Pairs are replaced before single letters: once p had become b and h was dropped, "ph" could
    // no longer give f. "ch" ends as s, since the h of "sh" is dropped later.
    w.replace(QLatin1String("ph"), QLatin1String("f"));
    w.replace(QLatin1String("th"), QLatin1String("t"));
    w.replace(QLatin1String("ch"), QLatin1String("sh"));
    w.replace(QLatin1String("ck"), QLatin1String("k"));
    // Arabic writes x as two letters, كس, so "extra" and "اكسترا" both give "kstr".
    w.replace(QLatin1String("x"), QLatin1String("ks"));
    for (QChar c : std::as_const(w)) {
        if (!latinLowerOrDigit(c)) continue;
        switch (c.unicode()) {
        case u'p':
            c = QLatin1Char('b');
            break;
        case u'v':
            c = QLatin1Char('f');
            break;
        case u'c':
        case u'q':
            c = QLatin1Char('k');
            break;
        case u'g':
            c = QLatin1Char('j');
            break;
        case u'z':
            c = QLatin1Char('s');
            break;
        default:
            break;
        }
        // Besides the vowels, y, w and h go, since ي, و and ه have no entry in the Arabic table.
        if (QStringLiteral("aeiouywh").contains(c)) continue;
        out += c;
    }
    return collapseRuns(out);
}

} // namespace

bool hasArabic(const QString& text) {
    return text.contains(arabicPattern());
}

QString normalize(const QString& text) {
    return util::searchKey(text);
}

QString skeleton(const QString& text) {
    QStringList parts;
    // A word with nothing left, such as a lone "-", is skipped so that it leaves no double blank
    // in the key.
    for (const auto& word : normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (const QString sk = wordSkeleton(word); !sk.isEmpty()) parts << sk;
    return parts.join(QLatin1Char(' '));
}

QString skeyOf(const QString& name, const QString& generic) {
    return (skeleton(name) + QLatin1Char(' ') + skeleton(generic)).trimmed();
}

namespace {
// The trade name wins; `name` serves entries where it is missing or empty.
QString nameOf(const QVariantMap& e) {
    const QString trade = util::s(e.value(QStringLiteral("trade_name")));
    return trade.isEmpty() ? util::s(e.value(QStringLiteral("name"))) : trade;
}
} // namespace

QString searchOf(const QVariantMap& e) {
    QString text = nameOf(e) + QLatin1Char(' ') + util::s(e.value(QStringLiteral("generic_name"))) +
                   QLatin1Char(' ') + util::s(e.value(QStringLiteral("manufacturer"))) +
                   QLatin1Char(' ') + util::s(e.value(QStringLiteral("form_label"))) +
                   QLatin1Char(' ') + util::s(e.value(QStringLiteral("barcode")));
    // Catalogues that carry the Arabic trade and generic names beside the Latin ones get
    // them appended, so a name typed in Arabic script finds the drug too.
    for (const auto* key : {"name_ar", "generic_ar"})
        if (const QString ar = util::s(e.value(QLatin1String(key))); !ar.isEmpty())
            text += QLatin1Char(' ') + ar;
    // Absent fields are empty texts and leave several blanks in a row; normalize() folds these
    // into one.
    return normalize(text);
}

QString skeyOf(const QVariantMap& e) {
    const QString given = util::s(e.value(QStringLiteral("search_key")));
    // A key that comes with the entry is used as it stands, without folding; only entries lacking
    // one have it computed from their names.
    if (!given.isEmpty()) return given;
    return skeyOf(nameOf(e), util::s(e.value(QStringLiteral("generic_name"))));
}

} // namespace DrugSearch
