// quorvel-desk's clinic commands run as a separate process on a data folder: the JSON they
// print, their exit codes, the rows they leave, and waiting for another writer.
#include "desk/core/db/local_db.h"
#include "test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {
struct Run {
    int code = -1;
    QJsonDocument json;
    QString err;
};
} // namespace

class TestDeskCommands final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QUORVEL_DATA_DIR", m_data->path());
        return e;
    }
    void start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(env());
        p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), args);
    }
    Run finish(QProcess& p) const {
        Run r;
        if (!p.waitForFinished(60000)) return r;
        r.code = p.exitCode();
        r.json = QJsonDocument::fromJson(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Run run(const QStringList& args) const {
        QProcess p;
        start(p, args);
        return finish(p);
    }
    std::unique_ptr<LocalDb> db() const {
        return LocalDb::openAt(QDir(m_data->path()).filePath(LocalDb::fileName));
    }

private Q_SLOTS:
    void init() {
        testsupport::failOnWarnings();
        m_data = std::make_unique<QTemporaryDir>();
    }

    void aReceptionDayFromTheCommandLine() {
        const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd");
        Run r = run({"patient", "add", "--name", " أحمد السيد ", "--phone", "٠٩٣٣١٢٣٤٥٦", "--birth",
                     "34", "--gender", "m"});
        QCOMPARE(r.code, 0);
        const QString patient = r.json["id"].toString();
        QCOMPARE(r.json["file_no"].toInt(), 1);
        QCOMPARE(run({"patient", "add", "--name", "ليلى"}).json["file_no"].toInt(), 2);

        r = run({"service", "add", "--name", "حشوة", "--price", "15000", "--minutes", "45",
                 "--kind", "procedure"});
        QCOMPARE(r.code, 0);
        const QString service = r.json["id"].toString();

        r = run({"book", "--patient", patient, "--at", tomorrow + " 10:00", "--service", service});
        QCOMPARE(r.code, 0);
        const QString appt = r.json["id"].toString();
        r = run({"book", "--patient", patient, "--at", tomorrow + " 09:00"});
        QCOMPARE(r.code, 0);
        r = run({"arrive", appt});
        QCOMPARE(r.json["status"].toString(), QString("arrived"));
        QCOMPARE(r.json["queue_no"].toInt(), 1);

        r = run({"day", tomorrow});
        QCOMPARE(r.code, 0);
        const QJsonArray day = r.json.array();
        QCOMPARE(day.size(), 2);
        QCOMPARE(day.at(0).toObject()["id"].toString(), appt); // arrived before booked
        QCOMPARE(day.at(0).toObject()["patient"].toString(), QString("أحمد السيد"));
        QCOMPARE(day.at(0).toObject()["service"].toString(), QString("حشوة"));

        r = run({"patient", "search", "احمد"});
        QCOMPARE(r.json.array().size(), 1);
        QCOMPARE(r.json.array().at(0).toObject()["phone"].toString(), QString("0933123456"));
        QCOMPARE(r.json.array().at(0).toObject()["birth_date"].toString(),
                 QString::number(QDate::currentDate().year() - 34) + "-01-01");

        r = run({"charge", "--patient", patient, "--line", "حشوة|2|1500|" + service, "--line",
                 "تنظيف|1|500", "--discount", "5000"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["number"].toInt(), 1);
        QCOMPARE(r.json["total"].toDouble(), 0.0);

        const auto rows = db();
        QCOMPARE(rows->scalar("SELECT COUNT(*) FROM cl_appointments WHERE _dirty = 1"), 2.0);
        QCOMPARE(rows->scalar("SELECT duration FROM (SELECT (julianday(ends_at) - "
                              "julianday(starts_at)) * 1440 AS duration FROM cl_appointments "
                              "WHERE id = ?)",
                              {appt}),
                 45.0);
    }

    void refusalsAndUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("charge without lines")
            << QStringList{"charge", "--patient", "P", "--line", " |1|100"} << 1
            << "أضف خدمة واحدة على الأقل.";
        QTest::newRow("payment of nothing")
            << QStringList{"payment", "--patient", "P", "--amount", "0"} << 1 << "اكتب المبلغ.";
        QTest::newRow("patient without a name")
            << QStringList{"patient", "add", "--name", "  "} << 1 << "اكتب اسم المريض.";
        QTest::newRow("bad birth")
            << QStringList{"patient", "add", "--name", "x", "--birth", "1234"} << 1
            << "اكتب تاريخ الميلاد هكذا 1990-05-14، أو العمر بالسنوات.";
        QTest::newRow("moving a missing appointment")
            << QStringList{"reschedule", "nope", "--at", "2030-01-01 10:00", "--minutes", "15"} << 1
            << "الموعد غير موجود.";
        QTest::newRow("unknown option") << QStringList{"book", "--patiant", "P"} << 2 << "";
        QTest::newRow("bad time") << QStringList{"book", "--patient", "P", "--at", "tomorrow"} << 2
                                  << "";
        QTest::newRow("unknown patient")
            << QStringList{"walk-in", "--patient", "nobody"} << 2 << "";
        QTest::newRow("unknown status") << QStringList{"set-status", "x", "gone"} << 2 << "";
        QTest::newRow("unknown member") << QStringList{"day", "--as", "who@x.org"} << 2 << "";
    }
    void refusalsAndUsage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, error);
        const Run made = run({"patient", "add", "--name", "سامر"});
        for (QString& a : args)
            if (a == "P") a = made.json["id"].toString();
        const Run r = run(args);
        QCOMPARE(r.code, code);
        if (code == 1)
            QCOMPARE(r.json["error"].toString(), error);
        else
            QVERIFY2(!r.err.isEmpty() && r.json.isNull(), qPrintable(r.err));
    }

    void importSavesValidLinesTogether() {
        const QString path = QDir(m_data->path()).filePath("in.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBFname,phone,birth_date,notes,unknown\r\n"
                "\"الحلبي, يوسف\",0944,1990/05/14,\"سطر أول\nسطر ثان\",x\r\n"
                ",0955,,,\r\n"
                "هدى,0966,غدا,,\r\n"
                "\"مريم \"\"الصغيرة\"\"\",,7,,\r\n");
        f.close();
        Run r = run({"patient", "import", path, "--dry-run"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["imported"].toInt(), 2);
        QCOMPARE(db()->scalar("SELECT COUNT(*) FROM cl_patients"), 0.0);

        r = run({"patient", "import", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["imported"].toInt(), 2);
        const QJsonArray refused = r.json["refused"].toArray();
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.at(0).toObject()["line"].toInt(),
                 4); // the quoted line break spans lines 2 and 3
        QCOMPARE(refused.at(0).toObject()["error"].toString(), QString("اكتب اسم المريض."));
        QCOMPARE(refused.at(1).toObject()["line"].toInt(), 5);
        const auto rows = db();
        const auto yusuf = rows->one("SELECT * FROM cl_patients WHERE file_no = 1");
        QVERIFY(yusuf);
        QCOMPARE(util::s(yusuf->value("name")), QString("الحلبي, يوسف"));
        QCOMPARE(util::s(yusuf->value("birth_date")), QString("1990-05-14"));
        QCOMPARE(util::s(yusuf->value("notes")), QString("سطر أول\nسطر ثان"));
        QCOMPARE(
            util::s(rows->one("SELECT name FROM cl_patients WHERE file_no = 2")->value("name")),
            QString("مريم \"الصغيرة\""));
    }

    void exportWritesEveryTable() {
        const Run made = run({"patient", "add", "--name", "سامر"});
        auto rows = db();
        rows->remove("cl_patients", made.json["id"].toString());
        rows.reset();
        const QString out = QDir(m_data->path()).filePath("export");
        const Run r = run({"export", out});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["tables"]["cl_patients"].toInt(), 1);
        QVERIFY(r.json["tables"].toObject().contains("cl_invoice_lines"));
        QFile f(QDir(out).filePath("cl_patients.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("\xEF\xBB\xBFid,workspace_id,file_no,name"));
        QVERIFY(text.contains(",deleted_at\r\n"));
        const QStringList last = QString::fromUtf8(text).trimmed().split("\r\n").last().split(',');
        QVERIFY(last.contains("سامر"));
        QVERIFY(!last.last().isEmpty()); // deleted_at
    }

    void waitsForAnotherWritersTransaction() {
        run({"patient", "add", "--name", "أول"});
        auto other = db();
        QProcess p;
        other->batch([&](LocalDb::Tx& tx) {
            other->insert("cl_services", {{"name", "كشف"}}, &tx);
            start(p, {"patient", "add", "--name", "ثان"});
            QVERIFY(p.waitForStarted());
            QThread::msleep(1500);
        });
        const Run r = finish(p);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["file_no"].toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDeskCommands)
#include "tst_desk_commands.moc"
