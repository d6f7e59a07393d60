// The host keeps one instance per session: a second start while the first runs hands over
// and ends with 0, and the first one is asked to come forward. The module receives the
// arguments after the program name.
#include "module_args.h"
#include "single_instance.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestHost final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void moduleArgumentsSkipTheProgram_data() {
        QTest::addColumn<QStringList>("commandLine");
        QTest::addColumn<QStringList>("module");
        QTest::newRow("program only")
            << QStringList{QStringLiteral("C:/Quorvel/QuorvelClinic.exe")} << QStringList{};
        QTest::newRow("arguments")
            << QStringList{QStringLiteral("/opt/quorvel/QuorvelClinic"), QStringLiteral("--open"),
                           QStringLiteral("ملف المريض.pdf")}
            << QStringList{QStringLiteral("--open"), QStringLiteral("ملف المريض.pdf")};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void moduleArgumentsSkipTheProgram() {
        QFETCH(QStringList, commandLine);
        QFETCH(QStringList, module);
        QCOMPARE(moduleArguments(commandLine), module);
    }

    void secondStartHandsOver() {
        const QString bin = qEnvironmentVariable("QUORVEL_CLINIC_BIN");
        if (bin.isEmpty()) QSKIP("QUORVEL_CLINIC_BIN is not set");
        QTemporaryDir data;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_DATA_DIR"), data.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        qputenv("QUORVEL_DATA_DIR", data.path().toUtf8());

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(bin, {});
        QVERIFY(first.waitForStarted(10000));
        // The first instance answers on its socket once it is up.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                QLocalSocket probe;
                probe.connectToServer(SingleInstance::key());
                return probe.waitForConnected(200);
            }(),
            30000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(bin, {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
