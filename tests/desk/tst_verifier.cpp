// The offline sign-in verifier: its derivations give the same bytes as the records already
// stored on workstations, and a check accepts exactly the matching password of either form.
#include "desk/core/desk/verifier.h"
#include "test_support.h"

#include <QJsonObject>
#include <QTest>

namespace {

// Already trimmed and in lower case, so the rows that spell the address otherwise must reach the
// same hashes as this one.
const QString kEmail = QStringLiteral("doctor@clinic.example");
// Text outside ASCII makes the expected hashes depend on how the password is turned into bytes. A
// change of encoding would fail the known answers and shut out stored records.
const QString kPassword = QStringLiteral("كلمة-سر-طويلة");
const QString kSalt = QStringLiteral("c2FsdC1vZi1zaXh0ZWVuLWI=");
const QString kLegacySalt = QStringLiteral("b2xkLXNhbHQ=");
// Known answers from an independent PBKDF2-HMAC-SHA256 and SHA-256 implementation.
const QString kDerived1000 = QStringLiteral("OtmtWp8F4dKBe46kPbterkfi3jYioq/QZFdnZAEqEQ4=");
const QString kLegacy = QStringLiteral("QmvaHAA2D6jMdbZnTdmS8mOnWAOYJGxq1h26ReUFELA=");

// The rounds come as a QVariant so that a row can store them as a JSON number or as JSON text;
// fromVariant keeps the difference.
QJsonObject currentForm(const QVariant& rounds, const QString& hash) {
    return {{QStringLiteral("kdf"), QStringLiteral("pbkdf2-sha256")},
            {QStringLiteral("rounds"), QJsonValue::fromVariant(rounds)},
            {QStringLiteral("salt"), kSalt},
            {QStringLiteral("hash"), hash}};
}

// The older record has neither "kdf" nor "rounds", so a check has only their absence to tell the
// two forms apart.
QJsonObject legacyForm(const QString& hash) {
    return {{QStringLiteral("salt"), kLegacySalt}, {QStringLiteral("hash"), hash}};
}

} // namespace

class TestVerifier final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function and every data row, so the warning check is set
    // up afresh for each one.
    void init() { testsupport::failOnWarnings(); }

    // The e-mail is taken trimmed and in lower case, the password as typed.
    void knownAnswers_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("expected");
        QTest::newRow("derived") << kEmail << false << kDerived1000;
        QTest::newRow("derived, e-mail as typed")
            << QStringLiteral(" Doctor@Clinic.EXAMPLE ") << false << kDerived1000;
        QTest::newRow("older form") << kEmail << true << kLegacy;
        QTest::newRow("older form, e-mail as typed")
            << QStringLiteral("DOCTOR@clinic.example  ") << true << kLegacy;
    }
    // Both forms are compared as exact text, so the encoding of the result is pinned along with
    // its bytes. The count of 1000 belongs to kDerived1000; another count would need another known
    // answer.
    void knownAnswers() {
        QFETCH(QString, email);
        QFETCH(bool, legacy);
        QFETCH(QString, expected);
        QCOMPARE(legacy ? OfflineVerifier::legacyHash(email, kPassword, kLegacySalt)
                        : OfflineVerifier::derive(email, kPassword, kSalt, 1000),
                 expected);
    }

    void verify_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("current form") << currentForm(1000, kDerived1000) << kPassword << true;
        // Rounds stored as the text "1000" must count as the number 1000, or a record holding them
        // that way would lock its member out.
        QTest::newRow("rounds as text")
            << currentForm(QStringLiteral("1000"), kDerived1000) << kPassword << true;
        // The password differs from the right one only by a space at its end. It fails because
        // trimming applies to the e-mail alone.
        QTest::newRow("wrong password")
            << currentForm(1000, kDerived1000) << QStringLiteral("كلمة-سر-طويلة ") << false;
        // One round fewer gives a different hash, so this row shows that the count in the record
        // is the one used.
        QTest::newRow("other rounds") << currentForm(999, kDerived1000) << kPassword << false;
        // From here to the absurd count, the hash is the right answer for 1000 rounds. A check
        // that swapped a bad count for some default could therefore let the password in; refusal
        // is the required result.
        QTest::newRow("no rounds") << currentForm(0, kDerived1000) << kPassword << false;
        QTest::newRow("negative rounds") << currentForm(-1000, kDerived1000) << kPassword << false;
        QTest::newRow("absurd rounds")
            << currentForm(qint64(100'000'001), kDerived1000) << kPassword << false;
        QTest::newRow("empty hash") << currentForm(1000, QString()) << kPassword << false;
        // The first 20 characters agree with the true hash, so a comparison that stopped at the
        // shorter text would wrongly accept.
        QTest::newRow("short hash")
            << currentForm(1000, kDerived1000.left(20)) << kPassword << false;
        QTest::newRow("older form") << legacyForm(kLegacy) << kPassword << true;
        QTest::newRow("older form, wrong password")
            << legacyForm(kLegacy) << QStringLiteral("wrong") << false;
        // With no hash stored, even an empty password must be refused: a missing value is not a
        // match.
        QTest::newRow("older form, empty") << legacyForm(QString()) << QString() << false;
    }
    void verify() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QCOMPARE(OfflineVerifier::verify(kEmail, password, record), accepted);
    }

    void current_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("isCurrent");
        // The hash here was made with 1000 rounds, yet the record counts as current. The decision
        // rests on the stated derivation and rounds, without checking a password. 600,000 is
        // enough and 599,999 is not.
        QTest::newRow("current rounds") << currentForm(600'000, kDerived1000) << true;
        QTest::newRow("more rounds") << currentForm(1'200'000, kDerived1000) << true;
        QTest::newRow("fewer rounds") << currentForm(599'999, kDerived1000) << false;
        QTest::newRow("older form") << legacyForm(kLegacy) << false;
        QJsonObject otherKdf = currentForm(600'000, kDerived1000);
        otherKdf.insert(QStringLiteral("kdf"), QStringLiteral("sha256"));
        QTest::newRow("other derivation") << otherKdf << false;
    }
    void current() {
        QFETCH(QJsonObject, record);
        QFETCH(bool, isCurrent);
        QCOMPARE(OfflineVerifier::current(record), isCurrent);
    }

    // A made record is of the current form, keeps the member and lets the password in.
    void madeRecord() {
        // The member object is arbitrary to the verifier and must come back unchanged under
        // "user".
        const QJsonObject user{{QStringLiteral("id"), 7}, {QStringLiteral("email"), kEmail}};
        const QJsonObject made = OfflineVerifier::make(kEmail, kPassword, user);
        QVERIFY(OfflineVerifier::current(made));
        QCOMPARE(made.value(QStringLiteral("rounds")).toInt(), OfflineVerifier::kRounds);
        QCOMPARE(made.value(QStringLiteral("user")).toObject(), user);
        QCOMPARE(
            QByteArray::fromBase64(made.value(QStringLiteral("salt")).toString().toLatin1()).size(),
            16);
        // Deriving again from the salt and rounds of the made record must give its hash. This ties
        // make() to derive(), so a later check can repeat the work from the record alone.
        QCOMPARE(made.value(QStringLiteral("hash")).toString(),
                 OfflineVerifier::derive(kEmail, kPassword,
                                         made.value(QStringLiteral("salt")).toString(),
                                         OfflineVerifier::kRounds));
        // Each call must give a fresh salt. With a fixed one, the same e-mail and password would
        // produce the same hash on every workstation.
        QVERIFY(OfflineVerifier::newSalt() != OfflineVerifier::newSalt());
    }
};

QTEST_GUILESS_MAIN(TestVerifier)
#include "tst_verifier.moc"
