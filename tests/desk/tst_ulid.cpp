// Row ids: format, ordering and the same-millisecond increment with carry.
#include "desk/core/db/ulid.h"

#include <QSet>
#include <QTest>

// An id is 10 time digits followed by 16 further digits. The generator keeps its last millisecond
// and digits in static members, so state carries over between slots, and two of them set it by
// hand to reach a given case.
class TestUlid final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatAndTimePrefix() {
        const qint64 ms = 1'700'000'000'123;
        const QString id = Ulid::at(ms);
        QCOMPARE(id.size(), 26);
        // This check comes before decoding because indexOf() gives -1 for a character outside the
        // alphabet, which would spoil the sum.
        for (const QChar c : id)
            QVERIFY2(QByteArray(Ulid::alphabet).contains(c.toLatin1()), qPrintable(id));
        qint64 decoded = 0;
        // Reads the prefix as a base-32 number, highest digit first. Ten digits hold 50 bits,
        // ample for a time in milliseconds.
        for (int k = 0; k < 10; ++k)
            decoded = decoded * 32 + QByteArray(Ulid::alphabet).indexOf(id.at(k).toLatin1());
        QCOMPARE(decoded, ms);
    }

    void idsSortInCreationOrder() {
        // Many of these ids share a millisecond, so their order depends on the increment and not
        // only on the time prefix.
        QStringList ids;
        for (int k = 0; k < 5000; ++k)
            ids << Ulid::next();
        QStringList sorted = ids;
        sorted.sort();
        QCOMPARE(sorted, ids);
        // Needed as well, because equal neighbours would pass the sorting check.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size());
    }

    void sameMillisecondKeepsPrefixAndGrows() {
        const qint64 ms = 1'700'000'000'500;
        const QString a = Ulid::at(ms);
        const QString b = Ulid::at(ms);
        QCOMPARE(b.left(10), a.left(10));
        QVERIFY(b > a);
    }

    // Only the 16 digits after the time are given. z is the highest digit, so adding one to ...az
    // sets the last place to 0 and carries into the a, giving ...b0.
    void carry_data() {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("next");
        QTest::newRow("plain increment") << "0123456789abcdef"
                                         << "0123456789abcdeg";
        QTest::newRow("last digit z") << "00000000000000az"
                                      << "00000000000000b0";
        QTest::newRow("two trailing z") << "0000000000000azz"
                                        << "0000000000000b00";
        QTest::newRow("all z wraps to zeros") << "zzzzzzzzzzzzzzzz"
                                              << "0000000000000000";
    }
    void carry() {
        QFETCH(QString, last);
        QFETCH(QString, next);
        const qint64 ms = 1'700'000'001'000;
        // Making the last millisecond equal to the one asked for sends at() down the increment
        // path.
        Ulid::_lastMs = ms;
        // The state holds digit values from 0 to 31, not characters.
        for (int k = 0; k < 16; ++k)
            Ulid::_lastRand[k] =
                static_cast<quint8>(QByteArray(Ulid::alphabet).indexOf(last.at(k).toLatin1()));
        QCOMPARE(Ulid::at(ms).mid(10), next);
    }

    void newMillisecondDrawsFreshDigits() {
        Ulid::_lastMs = 1'700'000'002'000;
        // From all zeros a mere increment would end in 1, which is the result ruled out below.
        Ulid::_lastRand.fill(0);
        const QString a = Ulid::at(1'700'000'002'001).mid(10);
        QVERIFY(a != QStringLiteral("0000000000000001"));
        QVERIFY(Ulid::at(1'700'000'002'002).mid(10) != a);
    }
};

QTEST_APPLESS_MAIN(TestUlid)
#include "tst_ulid.moc"
