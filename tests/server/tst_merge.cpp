// The rule the server keeps two offline edits of one row by, in process: appointments merged
// group by group against what the pushing workstation had seen, other rows kept whole by
// the time each edit was made.
#include "merge.h"
#include "test_support.h"

#include <QtTest>

namespace {

// An appointment as the workstations first had it: booked at 10:00, no queue number.
QJsonObject booked() {
    // There is no queue_no or arrived_at key at all, so an arrival adds columns rather than
    // changing them. The 07:00 stamp is earlier than that of the edits built on this row below.
    return {{"id", "01j0000000000000000000appt"},
            {"patient_id", "01j00000000000000000000pat"},
            {"starts_at", "2027-01-04 08:00:00"},
            {"ends_at", "2027-01-04 08:15:00"},
            {"status", "booked"},
            {"notes", "أول مرة"},
            {"updated_at", "2027-01-04 07:00:00"}};
}

// The row with the given changes (a null value removes the column).
QJsonObject with(QJsonObject row, const QJsonObject& changes) {
    // The row is taken by value, so the caller's copy stays as it was and one base can serve many
    // cases.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it->isNull())
            row.remove(it.key());
        else
            row.insert(it.key(), *it);
    }
    return row;
}

// Start and end move together by three hours. There is no updated_at here, so each case adds its
// own stamp.
const QJsonObject kMoved{{"starts_at", "2027-01-04 11:00:00"}, {"ends_at", "2027-01-04 11:15:00"}};

} // namespace

// The merge is called directly, without a server. One table of cases covers appointments, which
// can be mixed from both sides; the other covers patients, where one side is taken entire.
class TestMerge final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    // Each case gives three versions of one appointment: what the pushing workstation had last
    // seen, what the server holds now, and what is pushed. A side counts as having changed
    // something only where it differs from the first.
    void appointments_data() {
        QTest::addColumn<QJsonObject>("base"); // empty: the push sent none
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QJsonObject>("pushed");
        // Named from the pushing side: "yours" is the pushed row, "theirs" the stored one,
        // "merged" a row with parts of both.
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QJsonObject>("expected"); // columns the kept row must hold

        const QJsonObject b = booked();
        const QJsonObject cancelled{{"status", "cancelled"}};
        const QJsonObject arrived{
            {"status", "arrived"}, {"queue_no", 5}, {"arrived_at", "2027-01-04 07:58:00"}};
        const auto at = [](const char* stamp) { return QJsonObject{{"updated_at", stamp}}; };
        // On a shared key the second argument wins, so the order of nested calls matters.
        const auto plus = [](QJsonObject a, const QJsonObject& b2) {
            for (auto it = b2.begin(); it != b2.end(); ++it)
                a.insert(it.key(), *it);
            return a;
        };

        // The pushed row still says "booked", but so does the base, so that is no edit. Only the
        // stored side touched the status and only the pushed side the times. Taking the newer row
        // whole would bring the cancelled appointment back.
        QTest::newRow("a later move elsewhere keeps the cancellation")
            << b << with(b, plus(cancelled, at("2027-01-04 07:10:00")))
            << with(b, plus(kMoved, at("2027-01-04 07:20:00"))) << "merged"
            << plus(plus(cancelled, kMoved), at("2027-01-04 07:20:00"));
        QTest::newRow("a cancellation pushed after an earlier move keeps both")
            << b << with(b, plus(kMoved, at("2027-01-04 07:10:00")))
            << with(b, plus(cancelled, at("2027-01-04 07:20:00"))) << "merged"
            << plus(cancelled, kMoved);
        // The pushed row has no queue number because it never saw one. Its absence there must not
        // be taken for a removal.
        QTest::newRow("a move does not take the arrival or its queue number")
            << b << with(b, plus(arrived, at("2027-01-04 07:58:00")))
            << with(b, plus(kMoved, at("2027-01-04 07:59:00"))) << "merged"
            << plus(arrived, kMoved);
        QTest::newRow("a move of an arrived patient keeps his number")
            << with(b, arrived) << with(b, plus(arrived, plus(kMoved, at("2027-01-04 08:01:00"))))
            << with(b, plus(arrived, plus({{"notes", "على الكرسي"}}, at("2027-01-04 08:02:00"))))
            << "merged" << plus(arrived, plus(kMoved, {{"notes", "على الكرسي"}}));
        // The push is older, 07:20 against 07:30, yet its "booked" stands: the stored status still
        // equals the base, so there is no conflict for the stamps to settle.
        QTest::newRow("a rebooking from cancelled stands when only it touched the status")
            << with(b, cancelled)
            << with(b, plus(cancelled, plus({{"notes", "اتصل"}}, at("2027-01-04 07:30:00"))))
            << with(b, plus(kMoved, at("2027-01-04 07:20:00"))) << "merged"
            << plus(kMoved, {{"status", "booked"}, {"notes", "اتصل"}});
        // Here both sides left "no_show", so the status is in conflict, and "cancelled" holds
        // although "booked" is ten minutes newer. The move is not in conflict and is still taken.
        QTest::newRow("a rebooking elsewhere does not undo a cancellation")
            << with(b, {{"status", "no_show"}})
            << with(b, plus(cancelled, at("2027-01-04 07:10:00")))
            << with(b, plus(kMoved, plus({{"status", "booked"}}, at("2027-01-04 07:20:00"))))
            << "merged" << plus(cancelled, kMoved);
        QTest::newRow("a newer arrival beats an older no-show pushed first")
            << b << with(b, plus({{"status", "no_show"}}, at("2027-01-04 08:30:00")))
            << with(b, plus(arrived, at("2027-01-04 08:30:02"))) << "yours" << arrived;
        // The same two edits as in the case before, arriving in the other order: the arrival must
        // win both times, or the result would depend on who pushed first.
        QTest::newRow("an older no-show pushed last loses to a newer arrival")
            << b << with(b, plus(arrived, at("2027-01-04 08:30:02")))
            << with(b, plus({{"status", "no_show"}}, at("2027-01-04 08:30:00"))) << "theirs"
            << arrived;
        // The cancellation is a minute newer and still loses: for a visit already in the room, the
        // status outweighs the stamp.
        QTest::newRow("a begun visit is not undone by a newer cancellation")
            << with(b, arrived)
            << with(b, plus(arrived, plus({{"status", "in_room"}}, at("2027-01-04 08:05:00"))))
            << with(b, plus(arrived, plus(cancelled, at("2027-01-04 08:06:00")))) << "theirs"
            << QJsonObject{{"status", "in_room"}, {"queue_no", 5}};
        QTest::newRow("notes changed on both sides: the newer")
            << b << with(b, plus({{"notes", "قديمة"}}, at("2027-01-04 07:10:00")))
            << with(b, plus({{"notes", "جديدة"}}, at("2027-01-04 07:11:00"))) << "yours"
            << QJsonObject{{"notes", "جديدة"}};
        // On equal stamps a push does not replace what is stored; it has to be strictly later.
        QTest::newRow("the same second: the stored edit stays")
            << b << with(b, plus({{"notes", "وصلت أولاً"}}, at("2027-01-04 07:10:00")))
            << with(b, plus({{"notes", "وصلت ثانياً"}}, at("2027-01-04 07:10:00"))) << "theirs"
            << QJsonObject{{"notes", "وصلت أولاً"}};
        // The same edits as the arrival case above, but without a base nobody can tell that
        // "booked" was not an edit, so the later stamp, 07:59 over 07:58, decides the status. The
        // queue number and arrival time, which the push lacks, stay from the stored row.
        QTest::newRow("without a base the newer status wins and the number stays")
            << QJsonObject() << with(b, plus(arrived, at("2027-01-04 07:58:00")))
            << with(b, plus(kMoved, at("2027-01-04 07:59:00"))) << "merged"
            << plus(kMoved,
                    {{"status", "booked"}, {"queue_no", 5}, {"arrived_at", "2027-01-04 07:58:00"}});
    }
    void appointments() {
        QFETCH(QJsonObject, base);
        QFETCH(QJsonObject, stored);
        QFETCH(QJsonObject, pushed);
        QFETCH(QString, kept);
        QFETCH(QJsonObject, expected);
        // An empty object in the table stands for a push without a base and must reach resolve()
        // as nullopt, not as a base with no columns.
        const std::optional<QJsonObject> seen =
            base.isEmpty() ? std::nullopt : std::optional<QJsonObject>(base);
        const merge::Outcome out = merge::resolve("cl_appointments", stored, pushed, seen);
        // Indexed by the numeric value of merge::Kept, so the order must follow that enumeration.
        static const char* const kNames[] = {"yours", "theirs", "merged"};
        QCOMPARE(QString(kNames[int(out.kept)]), kept);
        // Only the listed columns are compared, so a case names just what it is about. A listed
        // column missing from the result fails, as an undefined value equals none of them.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(out.row.value(it.key()) == *it,
                     qPrintable(it.key() + ": " + out.row.value(it.key()).toVariant().toString()));
        // A side kept whole keeps its stamp; a merged row is as late as the later edit.
        const QString later =
            std::max(stored.value("updated_at").toString(), pushed.value("updated_at").toString());
        const QString stamp = kept == "yours"    ? pushed.value("updated_at").toString()
                              : kept == "theirs" ? stored.value("updated_at").toString()
                                                 : later;
        // Checked for every case, since most leave updated_at out of their expected columns.
        QCOMPARE(out.row.value("updated_at").toString(), stamp);
    }

    // Rows without groups are kept whole: the edit made later, whichever arrived first.
    void wholeRows_data() {
        QTest::addColumn<QString>("storedAt");
        QTest::addColumn<QString>("pushedAt");
        QTest::addColumn<QString>("name");
        QTest::newRow("pushed later") << "2027-01-04 09:00:00"
                                      << "2027-01-04 09:00:01"
                                      << "ب";
        QTest::newRow("pushed older") << "2027-01-04 09:00:01"
                                      << "2027-01-04 09:00:00"
                                      << "أ";
        QTest::newRow("same second") << "2027-01-04 09:00:00"
                                     << "2027-01-04 09:00:00"
                                     << "أ";
    }
    void wholeRows() {
        QFETCH(QString, storedAt);
        QFETCH(QString, pushedAt);
        QFETCH(QString, name);
        const QJsonObject stored{
            {"id", "p"}, {"name", "أ"}, {"phone", "1"}, {"updated_at", storedAt}};
        const QJsonObject pushed{{"id", "p"}, {"name", "ب"}, {"updated_at", pushedAt}};
        // The base has the stored name, so only the push changed it. For "pushed older" the stored
        // row must win even so: here the stamps decide, not who made the change.
        const merge::Outcome out =
            merge::resolve("cl_patients", stored, pushed, QJsonObject{{"name", "أ"}});
        QCOMPARE(out.row.value("name").toString(), name);
        QCOMPARE(out.kept, name == "ب" ? merge::Kept::yours : merge::Kept::theirs);
        // Whole: the phone only the stored row has goes with it.
        QCOMPARE(out.row.contains("phone"), name == "أ");
    }
};

QTEST_APPLESS_MAIN(TestMerge)
#include "tst_merge.moc"
