// Starting the real programs on an empty data directory: the window program creates the
// migrated database, and quorvel-desk reports the unlinked state.
#include "desk/core/db/local_db.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One text per schema object, holding its type, name and SQL. Sorting by name makes two databases
// comparable regardless of the order in which their objects were created.
QStringList objects(LocalDb& db) {
    QStringList out;
    for (const auto& r :
         db.q(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")))
        out << util::s(r.value("type")) + ' ' + util::s(r.value("name")) + ' ' +
                   util::s(r.value("sql"));
    return out;
}

// Starts from the inherited environment so the programs still find their libraries, then points
// them at `dir`. The offscreen platform lets the window program run on a machine without a
// display.
QProcessEnvironment envWithDataDir(const QString& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_DATA_DIR"), dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

// Runs the built programs as separate processes, whose paths must be given in QUORVEL_CLINIC_BIN
// and QUORVEL_DESK_BIN. Each slot uses its own temporary data directory, so no real data is
// touched.
class TestStartup final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    void windowProgramCreatesTheDatabaseAndStatusReportsSetup() {
        QTemporaryDir data;
        const QString shot = data.filePath("first-frame.png");
        QProcess app;
        app.setProcessEnvironment(envWithDataDir(data.path()));
        app.start(qEnvironmentVariable("QUORVEL_CLINIC_BIN"), {"--screenshot", shot});
        QVERIFY2(app.waitForFinished(60000), "QuorvelClinic did not finish");
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(QFile::exists(shot));

        const QString file = data.filePath("quorvel-clinic.db");
        QVERIFY(QFile::exists(file));
        // The expected schema is not written down here. It comes from a database that LocalDb
        // creates in a second, empty directory, so the test needs no change when a migration is
        // added.
        QTemporaryDir reference;
        QStringList expected;
        QStringList actual;
        {
            auto fresh = LocalDb::openAt(reference.filePath("quorvel-clinic.db"));
            expected = objects(*fresh);
        }
        {
            // The block closes this database again before the status program opens the same file.
            auto made = LocalDb::openAt(file);
            actual = objects(*made);
            // A first start must leave no settings behind.
            QCOMPARE(made->q("SELECT k FROM kv").size(), 0);
        }
        QCOMPARE(actual, expected);

        QProcess status;
        status.setProcessEnvironment(envWithDataDir(data.path()));
        status.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), {"status"});
        QVERIFY(status.waitForFinished(30000));
        QCOMPARE(status.exitCode(), 0);
        // Output that is not JSON gives an empty object, which then fails at the stage.
        const QJsonObject out = QJsonDocument::fromJson(status.readAllStandardOutput()).object();
        QCOMPARE(out.value("stage").toString(), QStringLiteral("setup"));
        // The default of -1 makes a missing key fail instead of passing as 0.
        QCOMPARE(out.value("pending").toInt(-1), 0);
        QVERIFY(out.contains("workspace"));
        // An absent key would read as undefined, which is not null, so this also proves that the
        // key is there.
        QVERIFY(out.value("last_sync").isNull());
    }

    void unknownCommandIsAUsageError() {
        QTemporaryDir data;
        QProcess p;
        p.setProcessEnvironment(envWithDataDir(data.path()));
        p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), {"frobnicate"});
        QVERIFY(p.waitForFinished(30000));
        // Bad usage has its own exit code, 2, and the hint goes to the error stream, leaving
        // standard output to real answers.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("usage"));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
