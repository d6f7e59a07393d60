// Loose value readers, instants and dates, and money in the current currency.
#include "desk/core/util/money.h"
#include "desk/core/util/values.h"

#include <QTest>
#include <QTimeZone>

using namespace util;

// The value readers are called through QVariant, as database values arrive. The currency, by
// contrast, is shared state that Money::round() and Money::fmt() depend on.
class TestValues final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Resets the currency before each case, so one chosen by an earlier money test cannot leak
    // into the next.
    void init() { Money::setCurrency(QStringLiteral("SYP")); }

    void numbers_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("real");
        QTest::addColumn<qint64>("integer");
        // Blanks around a number are tolerated. The integer column expects halves to move away
        // from zero: 12.5 gives 13, and further down -2.5 gives -3.
        QTest::newRow("text with blanks")
            << QVariant(QStringLiteral(" 12.5 ")) << 12.5 << qint64(13);
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 0.0 << qint64(0);
        QTest::newRow("half up") << QVariant(QStringLiteral("2.5")) << 2.5 << qint64(3);
        QTest::newRow("negative half") << QVariant(-2.5) << -2.5 << qint64(-3);
        // A missing value, an empty text and a text that is no number all count as 0 and raise no
        // error.
        QTest::newRow("none") << QVariant() << 0.0 << qint64(0);
        QTest::newRow("integer") << QVariant(qint64(42)) << 42.0 << qint64(42);
        QTest::newRow("empty text") << QVariant(QString()) << 0.0 << qint64(0);
    }
    void numbers() {
        QFETCH(QVariant, value);
        QFETCH(double, real);
        QFETCH(qint64, integer);
        QCOMPARE(n(value), real);
        QCOMPARE(i(value), integer);
    }

    // Only true and 1 count as set, as values or as text. This is stricter than the usual truth
    // test: 2 and "yes" are false.
    void flags_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("flag");
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("number 1") << QVariant(1) << true;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("bool true") << QVariant(true) << true;
        QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("number 0") << QVariant(0) << false;
        QTest::newRow("none") << QVariant() << false;
        QTest::newRow("number 2") << QVariant(2) << false;
    }
    void flags() {
        QFETCH(QVariant, value);
        QFETCH(bool, flag);
        QCOMPARE(b(value), flag);
    }

    void textForms() {
        QCOMPARE(s(QVariant()), QString());
        QCOMPARE(s(QVariant(3.0)), QStringLiteral("3"));
        QCOMPARE(s(QVariant(2.25)), QStringLiteral("2.25"));
        QCOMPARE(s(QVariant(qint64(7))), QStringLiteral("7"));
    }

    void parseUtcReadsStoredInstantsAsUtc() {
        const auto t = parseUtc(QStringLiteral("2024-03-07 10:15:00"));
        QVERIFY(t);
        // The result is handed out in local time although the text was read as UTC. Comparing
        // through toUTC() below keeps the test independent of the machine's time zone.
        QCOMPARE(t->timeSpec(), Qt::LocalTime);
        QCOMPARE(t->toUTC(), QDateTime(QDate(2024, 3, 7), QTime(10, 15), Qt::UTC));
    }

    void parseUtcKeepsAnExplicitOffset() {
        const auto t = parseUtc(QStringLiteral("2024-03-07T10:15:00+03:00"));
        QVERIFY(t);
        // 10:15 at an offset of +03:00 is 07:15 UTC, so a written offset takes precedence over the
        // UTC default.
        QCOMPARE(t->toUTC(), QDateTime(QDate(2024, 3, 7), QTime(7, 15), Qt::UTC));
        const auto z = parseUtc(QStringLiteral("2024-03-07T10:15:00Z"));
        QVERIFY(z);
        QCOMPARE(z->toUTC(), QDateTime(QDate(2024, 3, 7), QTime(10, 15), Qt::UTC));
    }

    void parseUtcRejects() {
        // Missing and unreadable input both give an empty optional, which callers must check
        // before using the result.
        QVERIFY(!parseUtc(QString()));
        QVERIFY(!parseUtc(QVariant()));
        QVERIFY(!parseUtc(QStringLiteral("not a time")));
    }

    void parseDates() {
        // The day is the one written in the text, whatever the local zone is.
        QCOMPARE(parseDate(QStringLiteral("2024-08-05T10:00:00Z")),
                 std::optional(QDate(2024, 8, 5)));
        QCOMPARE(parseDate(QStringLiteral("2024-08-05")), std::optional(QDate(2024, 8, 5)));
        // Month and day need two digits each, and the case below shows that the right shape is not
        // enough: there is no month 13.
        QVERIFY(!parseDate(QStringLiteral("2024-8-5")));
        QVERIFY(!parseDate(QStringLiteral("2024-13-45")));
    }

    void dayRangeCoversOneLocalDay() {
        const QDateTime noon(QDate(2024, 3, 7), QTime(12, 0));
        // The bounds come back as UTC text for comparing with stored instants. Parsing them
        // returns local times, which must be the first and last second of that local day.
        const auto [start, end] = dayRangeUtc(noon);
        const auto s0 = parseUtc(start);
        const auto e0 = parseUtc(end);
        QVERIFY(s0 && e0);
        QCOMPARE(s0->date(), QDate(2024, 3, 7));
        QCOMPARE(s0->time(), QTime(0, 0));
        QCOMPARE(e0->time(), QTime(23, 59, 59));
        // Both ends belong to the range, so a day of 24 hours spans 86400 - 1 seconds.
        QCOMPARE(s0->secsTo(*e0), 86399);
    }

    void formatting() {
        const QDateTime t(QDate(2024, 8, 5), QTime(9, 5));
        QCOMPARE(dateFmt(t), QStringLiteral("2024/08/05"));
        // Two blanks separate the date from the time.
        QCOMPARE(dateFmt(t, true), QStringLiteral("2024/08/05  09:05"));
        QCOMPARE(timeFmt(t), QStringLiteral("09:05"));
        // A missing time shows as a dash, so callers can pass an empty optional straight on.
        QCOMPARE(dateFmt(std::nullopt), QStringLiteral("—"));
        QCOMPARE(timeFmt(std::nullopt), QStringLiteral("—"));
        // The weekday and the month are written in Arabic, with the month name used in the Levant.
        QCOMPARE(longDate(t), QStringLiteral("الاثنين 5 آب 2024"));
        // 19 characters are 10 for the date, one separator and 8 for the time, the length of the
        // stored instants read above.
        QCOMPARE(QString::fromLatin1(nowUtc().toLatin1()).size(), 19);
        QCOMPARE(today(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // "rounded" is the number Money::round() returns and "shown" the text from Money::fmt(), which
    // gets the unrounded value and has to arrive at the same amount.
    void money_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::addColumn<QString>("shown");
        QTest::newRow("USD fraction") << "USD" << 1234.5 << 1234.5 << QStringLiteral("1,234.50 $");
        // A whole amount is shown without decimals even in a currency that has them, while 1234.5
        // above is padded to two.
        QTest::newRow("USD whole") << "USD" << 1234.0 << 1234.0 << QStringLiteral("1,234 $");
        // The double nearest to 2.675 lies just below it, so rounding its exact value would give
        // 2.67. The expected 2.68 is what a person reading the decimal number would get.
        QTest::newRow("USD half cent") << "USD" << 2.675 << 2.68 << QStringLiteral("2.68 $");
        // -0.125 is exact in binary, so this is a true half, and it moves away from zero.
        QTest::newRow("USD negative half") << "USD" << -0.125 << -0.13 << QStringLiteral("-0.13 $");
        QTest::newRow("SYP drops fraction")
            << "SYP" << 1234.4 << 1234.0 << QStringLiteral("1,234 ل.س");
        QTest::newRow("SYP half up") << "SYP" << 1234.5 << 1235.0 << QStringLiteral("1,235 ل.س");
        QTest::newRow("SYP negative half") << "SYP" << -2.5 << -3.0 << QStringLiteral("-3 ل.س");
        QTest::newRow("SYP millions")
            << "SYP" << 1234567.0 << 1234567.0 << QStringLiteral("1,234,567 ل.س");
        // An unknown code is not an error: it gets two decimals and stands in for its own symbol.
        QTest::newRow("unknown code") << "XYZ" << 10.5 << 10.5 << QStringLiteral("10.50 XYZ");
    }
    void money() {
        QFETCH(QString, currency);
        QFETCH(double, value);
        QFETCH(double, rounded);
        QFETCH(QString, shown);
        // Must come first, since rounding and formatting both follow the current currency.
        Money::setCurrency(currency);
        QCOMPARE(Money::round(value), rounded);
        QCOMPARE(Money::fmt(value), shown);
    }

    void moneyWithoutSymbolAndFromText() {
        Money::setCurrency(QStringLiteral("IQD"));
        QCOMPARE(Money::decimals(), 0);
        // The amount may arrive as text and is still grouped by thousands. With false the symbol
        // is left out, together with the blank before it.
        QCOMPARE(Money::fmt(QStringLiteral("2500"), false), QStringLiteral("2,500"));
        Money::setCurrency(QStringLiteral("EUR"));
        QCOMPARE(Money::symbol(), QStringLiteral("€"));
    }
};

QTEST_APPLESS_MAIN(TestValues)
#include "tst_values.moc"
