// Arabic counted phrases.
#include "desk/core/util/plural.h"

namespace util {

QString countOf(qint64 n, const CountForms& forms) {
    const QString number = QString::number(n) + QLatin1Char(' ');
    // Only exactly 1 and 2 drop the digits; 101 and 102 fall through to the last line and keep
    // their number.
    if (n == 1) return forms.one;
    if (n == 2) return forms.two;
    // The sign is removed for choosing the form but stays in the number, so -3 takes the same noun
    // as 3. For 111 the tail is 11, which selects many.
    const qint64 tail = n < 0 ? -n % 100 : n % 100;
    if (tail >= 3 && tail <= 10) return number + forms.few;
    if (tail >= 11) return number + forms.many;
    return number + forms.single;
}

QString changesCount(qint64 n) {
    static const CountForms forms{QStringLiteral("تغيير واحد"), QStringLiteral("تغييران"),
                                  QStringLiteral("تغييرات"), QStringLiteral("تغييرًا"),
                                  QStringLiteral("تغيير")};
    return countOf(n, forms);
}

QString secondsCount(qint64 n) {
    static const CountForms forms{QStringLiteral("ثانية واحدة"), QStringLiteral("ثانيتين"),
                                  QStringLiteral("ثوانٍ"), QStringLiteral("ثانية"),
                                  QStringLiteral("ثانية")};
    return countOf(n, forms);
}

QString throttleText(qint64 seconds) {
    // The count follows a verb here, which is why secondsCount holds the object-case dual.
    return QStringLiteral("محاولات كثيرة. انتظر ") + secondsCount(seconds) + QLatin1Char('.');
}

} // namespace util
