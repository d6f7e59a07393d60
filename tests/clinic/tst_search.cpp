// Patient search: the plain query's rows in its order, the folded spellings, file numbers,
// and an index that follows every kind of write.
#include "clinic/core/repo/patient_search.h"
#include "clinic_fixture.h"
#include "desk/core/util/drug_search.h"
#include "desk/core/util/text.h"
#include "test_support.h"

#include <QTest>

namespace {
QStringList names(const Rows& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << util::s(r.value("name"));
    return out;
}

// A number spelt in Latin letters (1 -> b), so that names hold no digits.
QString letters(int number) {
    QString out = QString::number(number);
    for (QChar& c : out)
        c = QChar(c.unicode() - u'0' + u'a');
    return out;
}

// The plain indexes that complete the install, in the order they are made.
const char* const kCompleting[] = {"ix_cl_patients_search",
                                   "ix_cl_visits__appointment_id_",
                                   "ix_cl_invoices__appointment_id_",
                                   "ix_cl_visits__follow_up_on_",
                                   "ix_cl_appointments__patient_id__starts_at_",
                                   "ix_cl_visits__finished_at_",
                                   "ix_cl_invoices__visit_id_"};

// Takes the index and its completing indexes away, as in a database filled before they
// existed (a first synchronisation pulls before the clinic's screens are built).
void dropIndex(LocalDb& db) {
    for (const char* t :
         {"cl_patients_fts_bi", "cl_patients_fts_ai", "cl_patients_fts_au", "cl_patients_fts_ad"})
        db.exec(QStringLiteral("DROP TRIGGER ") + t);
    for (const char* t : kCompleting)
        db.exec(QStringLiteral("DROP INDEX ") + t);
    db.exec("DROP TABLE cl_patients_fts");
}

[[nodiscard]] bool hasIndex(LocalDb& db, const char* name) {
    return db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?",
                     {QString::fromLatin1(name)}) > 0;
}

// Patients whose names differ only in the spellings a receptionist may not type.
const QStringList kNames{
    "أحمد السيد", "إيمان خليل", "آمنة حسن", "فاطمة الزهراء", "مصطفى علي",   "هدى يوسف",
    "مُحَمَّد سعيد",  "محـــمود",   "رئيف عمر", "مؤمن سالم",     "Sami Haddad", "ليلى 12",
};
} // namespace

class TestSearch final : public QObject {
    Q_OBJECT

    std::unique_ptr<ClinicFixture> m_f;

private Q_SLOTS:
    void init() {
        testsupport::failOnWarnings();
        m_f = std::make_unique<ClinicFixture>();
        for (int k = 0; k < kNames.size(); ++k)
            m_f->patient(kNames[k], QStringLiteral("0933%1").arg(k, 2, 10, QChar('0')) + "4567");
        // File numbers 12 and 112 exist; no phone contains "12".
        for (int k = kNames.size(); k < 112; ++k)
            m_f->patient("مراجع " + letters(k + 1), "0944000000");
        QCOMPARE(m_f->db().scalar("SELECT MAX(file_no) FROM cl_patients"), 112.0);
        QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM cl_patients WHERE phone LIKE '%12%'"), 0.0);
    }
    void cleanup() { m_f.reset(); }

    void finds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("without hamza") << "احمد" << QStringList{"أحمد السيد"};
        QTest::newRow("hamza below, typed plain") << "ايمان" << QStringList{"إيمان خليل"};
        QTest::newRow("madda, typed plain") << "امنه" << QStringList{"آمنة حسن"};
        QTest::newRow("ه for ة") << "فاطمه" << QStringList{"فاطمة الزهراء"};
        QTest::newRow("ي for ى") << "مصطفي" << QStringList{"مصطفى علي"};
        QTest::newRow("stored with diacritics") << "محمد سعيد" << QStringList{"مُحَمَّد سعيد"};
        QTest::newRow("typed with diacritics") << "هُدَى" << QStringList{"هدى يوسف"};
        QTest::newRow("stored with tatweel") << "محمود" << QStringList{"محـــمود"};
        QTest::newRow("typed with tatweel") << "مصـطفى" << QStringList{"مصطفى علي"};
        QTest::newRow("ئ and ؤ typed plain") << "رييف" << QStringList{"رئيف عمر"};
        QTest::newRow("ؤ typed plain") << "مومن" << QStringList{"مؤمن سالم"};
        QTest::newRow("exact spelling still found") << "أحمد" << QStringList{"أحمد السيد"};
        QTest::newRow("Latin, any case") << "sami" << QStringList{"Sami Haddad"};
        QTest::newRow("file 12, not 112") << "12" << QStringList{"ليلى 12"};
        QTest::newRow("Arabic-Indic file number") << "١١٢" << QStringList{"مراجع bbc"};
        QTest::newRow("Persian digits in a name") << "ليلى ۱۲" << QStringList{"ليلى 12"};
        QTest::newRow("phone part") << "33094" << QStringList{"مؤمن سالم"};
        QTest::newRow("short text") << "هد" << QStringList{"هدى يوسف"};
        QTest::newRow("nothing") << "زززز" << QStringList{};
    }
    void finds() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(names(m_f->clinic->searchPatients(text)), expected);
    }

    // A typed file number puts that file first, ahead of the phones and names holding the
    // digits, once, within the limit; a text that is not exactly a file number does not.
    void anExactFileNumberComesFirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("deleted"); // file 93 deleted first
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("count");
        // Every one of the first twelve phones (0933…) holds "93".
        QTest::newRow("file 93 before twelve phones") << "93" << 200 << false << "مراجع jd" << 13;
        QTest::newRow("in Arabic-Indic digits") << "٩٣" << 200 << false << "مراجع jd" << 13;
        QTest::newRow("with blanks around") << " 93 " << 200 << false << "مراجع jd" << 13;
        QTest::newRow("within a small limit") << "93" << 3 << false << "مراجع jd" << 3;
        QTest::newRow("a file that also matches by phone, once")
            << "5" << 200 << false << "مصطفى علي" << 12;
        QTest::newRow("leading zero: phones by name")
            << "093" << 200 << false << "Sami Haddad" << 12;
        QTest::newRow("a deleted file is not offered")
            << "93" << 200 << true << "Sami Haddad" << 12;
    }
    void anExactFileNumberComesFirst() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(bool, deleted);
        QFETCH(QString, first);
        QFETCH(int, count);
        if (deleted)
            m_f->db().exec("UPDATE cl_patients SET deleted_at = '2026-01-01 00:00:00' WHERE "
                           "file_no = 93");
        for (const bool indexed : {true, false}) {
            if (!indexed) dropIndex(m_f->db());
            const QStringList found = names(m_f->clinic->searchPatients(text, limit));
            QCOMPARE(found.value(0), first);
            QCOMPARE(found.size(), count);
            QCOMPARE(found.count(first), 1);
            // The others keep the name order.
            QStringList rest = found.mid(1);
            std::sort(rest.begin(), rest.end());
            QCOMPARE(found.mid(1), rest);
        }
    }

    // LIKE's wildcards and its escape character are text to find, through the index, the
    // name walk and the plain scan alike.
    void wildcardsAreText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("%") << "%" << QStringList{"خصم 50%"};
        QTest::newRow("% after a digit") << "0%" << QStringList{"خصم 50%"};
        QTest::newRow("_") << "_" << QStringList{"ab_c"};
        QTest::newRow("_ in a longer text") << "b_c" << QStringList{"ab_c"};
        QTest::newRow("the escape character") << "\\%" << QStringList{};
    }
    void wildcardsAreText() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        for (const char* name : {"خصم 50%", "ab_c", "abxc", "a\\b"})
            m_f->patient(QString::fromUtf8(name));
        QCOMPARE(names(m_f->clinic->searchPatients(text)), expected);
        QCOMPARE(names(m_f->clinic->searchPatientsPlain(text)), expected);
    }

    // Every row of the plain query, the names that begin with the text first and then the
    // others, each group in name order; the folded rows only add to it.
    void containsThePlainQuery_data() {
        QTest::addColumn<QString>("text");
        for (const char* t : {"م", "مر", "مراجع", "مراجع b", "09", "0944", "1", "١٠", "a", "%",
                              "_1", "ـ", "أحمد", "سالم", "  علي  "})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void containsThePlainQuery() {
        QFETCH(QString, text);
        const QString t = util::latinDigits(text.trimmed());
        const QString f = PatientSearch::key(t);
        const auto begins = [&](const QString& name) {
            return name.startsWith(t) || PatientSearch::key(name).startsWith(f);
        };
        // An exact file number comes first (see above).
        const auto file =
            m_f->db().one("SELECT id FROM cl_patients WHERE CAST(file_no AS TEXT) = ?", {t});
        for (const int limit : {200, 7}) {
            Rows plain = m_f->clinic->searchPatientsPlain(text, limit);
            Rows mine = m_f->clinic->searchPatients(text, limit);
            QVERIFY(mine.size() <= limit);
            int room = limit;
            if (file) {
                const QVariant id = file->value("id");
                QCOMPARE(mine.first().value("id"), id);
                mine.removeFirst();
                plain.removeIf([&id](const Row& r) { return r.value("id") == id; });
                --room;
            }
            const QStringList got = names(mine);
            qsizetype head = 0;
            while (head < got.size() && begins(got[head]))
                ++head;
            for (qsizetype k = head; k < got.size(); ++k)
                QVERIFY2(!begins(got[k]), qPrintable(got[k]));
            for (QStringList group : {got.mid(0, head), got.mid(head)}) {
                const QStringList shown = group;
                std::sort(group.begin(), group.end());
                QCOMPARE(shown, group);
            }
            QStringList mineIds;
            for (const auto& r : mine)
                mineIds << util::s(r.value("id"));
            // With room to spare every row of the plain query is there.
            if (mine.size() < room)
                for (const auto& r : plain)
                    QVERIFY(mineIds.contains(util::s(r.value("id"))));
            // The plain rows that only contain the text are the plain query's first such rows.
            QStringList plainWithin, shared;
            for (const auto& r : plain)
                if (!begins(util::s(r.value("name")))) plainWithin << util::s(r.value("id"));
            for (const QString& id : mineIds.mid(head))
                if (plainWithin.contains(id)) shared << id;
            QCOMPARE(shared, plainWithin.mid(0, shared.size()));
        }
    }

    // A name that begins with the typed text comes first, also when more names than the limit
    // merely contain it and sort before it; the typed spelling and the folded one alike.
    void aNameThatBeginsWithTheTextComesFirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("as written") << "ياسر" << QStringList{"ياسر أحمد", "ياسر خالد"};
        QTest::newRow("folded") << "ياسر احمد" << QStringList{"ياسر أحمد"};
    }
    void aNameThatBeginsWithTheTextComesFirst() {
        QFETCH(QString, text);
        QFETCH(QStringList, first);
        for (const char* n : {"حمزة ياسر مراد", "سلمى ياسر الخوري", "باسل ياسر علي", "ياسر خالد",
                              "ياسر أحمد", "جود ياسر أحمد"})
            m_f->patient(QString::fromUtf8(n));
        for (const bool indexed : {true, false}) {
            if (!indexed) dropIndex(m_f->db());
            QCOMPARE(names(m_f->clinic->searchPatients(text, 2)).mid(0, first.size()),
                     first.mid(0, 2));
            const QStringList all = names(m_f->clinic->searchPatients(text));
            QCOMPARE(all.mid(0, first.size()), first);
        }
    }

    void emptyTextListsRecentFiles() {
        const QString id =
            util::s(m_f->db().one("SELECT id FROM cl_patients WHERE file_no = 5")->value("id"));
        m_f->db().update("cl_patients", id, {{"last_visit_at", "2999-01-01 00:00:00"}});
        const Rows rows = m_f->clinic->searchPatients("  ", 3);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(util::i(rows.first().value("file_no")), 5);
    }

    void theIndexFollowsEveryWrite() {
        LocalDb& db = m_f->db();
        const QString id =
            util::s(db.one("SELECT id FROM cl_patients WHERE file_no = 1")->value("id"));
        // A rename through the row store.
        m_f->clinic->savePatient({{"name", "يوسف الخطيب"}}, id);
        QCOMPARE(names(m_f->clinic->searchPatients("الخطيب")), QStringList{"يوسف الخطيب"});
        QCOMPARE(names(m_f->clinic->searchPatients("السيد")), QStringList{});
        // A pulled row replacing the local one in bulk, and a new pulled row.
        db.execMany("INSERT OR REPLACE INTO cl_patients (id, name, phone, file_no, _dirty) "
                    "VALUES (?, ?, ?, ?, 0)",
                    {{id, "يوسف الحلبي", "0955", 1}, {"01pulled", "نور الهدى", "0966", 500}});
        QCOMPARE(names(m_f->clinic->searchPatients("الحلبي")), QStringList{"يوسف الحلبي"});
        QCOMPARE(names(m_f->clinic->searchPatients("الخطيب")), QStringList{});
        QCOMPARE(names(m_f->clinic->searchPatients("نور")), QStringList{"نور الهدى"});
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM cl_patients_fts"),
                 db.scalar("SELECT COUNT(*) FROM cl_patients"));
        // The server's renumbering and a soft deletion.
        db.exec("UPDATE cl_patients SET file_no = 777 WHERE id = ?", {"01pulled"});
        QCOMPARE(names(m_f->clinic->searchPatients("777")), QStringList{"نور الهدى"});
        db.remove("cl_patients", "01pulled");
        QCOMPARE(names(m_f->clinic->searchPatients("نور")), QStringList{});
        // A rolled-back write leaves no trace in the index.
        try {
            db.tx([&](LocalDb::Tx& tx) {
                db.insert("cl_patients", {{"name", "عابر سبيل"}}, &tx);
                throw std::runtime_error("undo");
            });
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(names(m_f->clinic->searchPatients("عابر")), QStringList{});
        // Wiping empties it.
        db.wipe();
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM cl_patients_fts"), 0.0);
    }

    void anIndexBuiltLaterHoldsTheExistingRows() {
        LocalDb& db = m_f->db();
        for (const char* t : {"cl_patients_fts_bi", "cl_patients_fts_ai", "cl_patients_fts_au",
                              "cl_patients_fts_ad"})
            db.exec(QStringLiteral("DROP TRIGGER ") + t);
        db.exec("DROP TABLE cl_patients_fts");
        db.exec("DROP INDEX ix_cl_invoices__visit_id_");
        m_f->patient("وافد جديد");
        Clinic again(*m_f->desk);
        QCOMPARE(names(again.searchPatients("وافد")), QStringList{"وافد جديد"});
        QCOMPARE(names(again.searchPatients("احمد")), QStringList{"أحمد السيد"});
    }

    // The same rows, in the same order, with nothing indexed, part indexed, and all indexed;
    // rows written while the fill runs are found all along.
    void answersStayTheSameWhileTheIndexFills_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        for (const char* t : {"احمد", "امنه", "محمد سعيد", "محـــمود", "sami", "12", "١١٢", "33094",
                              "هد", "مراجع", "مراجع b", "%", "0944", "عابر", "زززز"})
            for (const int limit : {200, 7})
                QTest::addRow("%s, %d", t, limit) << QString::fromUtf8(t) << limit;
    }
    void answersStayTheSameWhileTheIndexFills() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        LocalDb& db = m_f->db();
        dropIndex(db);
        QVERIFY(!PatientSearch::install(db, 0));
        // A new file and a rename of a row the fill has not reached yet, indexed by the
        // triggers before the fill begins.
        m_f->patient("عابر سبيل", "0977");
        m_f->clinic->savePatient(
            {{"name", "مراجع عابر"}},
            util::s(db.one("SELECT id FROM cl_patients WHERE file_no = 100")->value("id")));
        const QStringList before = names(PatientSearch::search(db, text, limit));
        qint64 after = 0;
        for (int k = 0; k < 3; ++k)
            QVERIFY(!PatientSearch::fillSome(db, after, 20));
        const QStringList during = names(PatientSearch::search(db, text, limit));
        QVERIFY(!PatientSearch::ready(db));
        while (!PatientSearch::fillSome(db, after, 20)) {
        }
        QVERIFY(PatientSearch::ready(db));
        const QStringList done = names(PatientSearch::search(db, text, limit));
        if (text == "عابر") QCOMPARE(done, (QStringList{"عابر سبيل", "مراجع عابر"}));
        QCOMPARE(before, done);
        QCOMPARE(during, done);
    }

    // A fill stopped after some steps and begun again from the first row, as by a process
    // killed midway, leaves every row indexed once, as a fill in one go does.
    void anInterruptedFillIndexesEachRowOnce_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("steps");
        QTest::newRow("one row a step, stopped after 5") << 1 << 5;
        QTest::newRow("7 rows a step, stopped after 9") << 7 << 9;
        QTest::newRow("50 rows a step, stopped after 2") << 50 << 2;
        QTest::newRow("stopped before the first step") << 1000 << 0;
    }
    void anInterruptedFillIndexesEachRowOnce() {
        QFETCH(int, rows);
        QFETCH(int, steps);
        LocalDb& db = m_f->db();
        const QString entries =
            "SELECT rowid, name, phone, nkey FROM cl_patients_fts ORDER BY rowid";
        dropIndex(db);
        QVERIFY(!PatientSearch::install(db, 0));
        qint64 after = 0;
        for (int k = 0; k < steps; ++k)
            QVERIFY(!PatientSearch::fillSome(db, after, rows));
        // Writes between the stop and the new start: a new file and a rename of a row the
        // fill may not have reached.
        m_f->patient("وافد جديد", "0988");
        m_f->clinic->savePatient(
            {{"name", "مراجع آخر"}},
            util::s(db.one("SELECT id FROM cl_patients WHERE file_no = 90")->value("id")));
        qint64 again = 0;
        while (!PatientSearch::fillSome(db, again, rows)) {
        }
        const Rows resumed = db.q(entries);
        QCOMPARE(resumed.size(), int(db.scalar("SELECT COUNT(*) FROM cl_patients")));
        // The same table indexed by one fill from nothing.
        dropIndex(db);
        QVERIFY(PatientSearch::install(db));
        QCOMPARE(resumed, db.q(entries));
    }

    // A database completed before the later indexes existed (the reminders' and the
    // alerts' two each, the day list's invoices, ...) is completed again when the clinic
    // opens: the missing ones are made, whichever of them were missing, and searches answer
    // as before.
    void indexesAddedLaterAreMadeOnAnIndexedDatabase_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("the reminders' and the alerts' four missing") << 3;
        QTest::newRow("the alerts' two missing") << 5;
        QTest::newRow("the last one missing") << 6;
        QTest::newRow("all but the search index missing") << 1;
    }
    void indexesAddedLaterAreMadeOnAnIndexedDatabase() {
        QFETCH(int, from);
        LocalDb& db = m_f->db();
        for (const char* t : kCompleting)
            QVERIFY2(hasIndex(db, t), t);
        for (std::size_t k = from; k < std::size(kCompleting); ++k)
            db.exec(QStringLiteral("DROP INDEX ") + kCompleting[k]);
        QVERIFY(!PatientSearch::ready(db));
        m_f->patient("وافد جديد");
        Clinic again(*m_f->desk);
        QVERIFY(PatientSearch::ready(db));
        for (const char* t : kCompleting)
            QVERIFY2(hasIndex(db, t), t);
        QCOMPARE(names(again.searchPatients("وافد")), QStringList{"وافد جديد"});
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM cl_patients_fts"),
                 db.scalar("SELECT COUNT(*) FROM cl_patients"));
    }

    // A table too large to index at once is completed while the event loop turns.
    void aLargeTableIsIndexedWhileTheLoopTurns() {
        LocalDb& db = m_f->db();
        dropIndex(db);
        QList<QVariantList> rows;
        for (int k = 0; k < PatientSearch::kFillRows * 2; ++k)
            rows.append({QStringLiteral("bulk%1").arg(k), 1000 + k, "وارد " + letters(k), "0999"});
        db.execMany("INSERT INTO cl_patients (id, file_no, name, phone, balance, _dirty) VALUES "
                    "(?, ?, ?, ?, 0, 0)",
                    rows);
        Clinic again(*m_f->desk);
        QVERIFY(!PatientSearch::ready(db));
        QCOMPARE(names(again.searchPatients("امنه")), QStringList{"آمنة حسن"});
        QTRY_VERIFY(PatientSearch::ready(db));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM cl_patients_fts"),
                 db.scalar("SELECT COUNT(*) FROM cl_patients"));
        QCOMPARE(names(again.searchPatients("امنه")), QStringList{"آمنة حسن"});
        QCOMPARE(names(again.searchPatients("وارد " + letters(1234))),
                 QStringList{"وارد " + letters(1234)});
    }

    void keySqlFoldsAsKey() {
        for (const QString& name :
             kNames + QStringList{"ٱلأَمِين  ئؤ ٣", "ABC ـ", " ـ أحمد\t\n علي ", "ÉCOLE"}) {
            const QString sql = util::s(
                m_f->db().one("SELECT " + PatientSearch::keySql("?") + " k", {name})->value("k"));
            QCOMPARE(sql, PatientSearch::key(name));
            QCOMPARE(PatientSearch::key(name), DrugSearch::normalize(name).trimmed());
        }
    }
};

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
