// Direct printing through the system's printing service: a document printed to the stored
// CUPS queue (a PDF printer prepared by cups_pdf_queue.sh) arrives as a PDF file, without a
// dialog. Skipped only when CUPS cannot run on the machine.
#include "ui_support.h"

#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

// Prints a one-line document to a CUPS queue and waits for the resulting PDF to appear on disk.
// initTestCase must run first: it has the setup script prepare the queue m_queue and fills
// m_outputs from the script's output. The print test then stores that same queue as its printer,
// and newestPdf searches those folders for the result.
class TestCups final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        theme::applyDeskTheme(*qApp);
        QProcess setup;
        setup.start(QStringLiteral("sh"), {QStringLiteral(QUORVEL_CUPS_SETUP), m_queue});
        if (!setup.waitForFinished(300000) || setup.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("CUPS cannot start on this machine (setup status %1)")
                                 .arg(setup.exitCode())));
        // The script prints one output folder per line; skipping empty parts drops the entry after
        // a final newline.
        m_outputs =
            QString::fromUtf8(setup.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    void printsDirectlyToTheQueue() {
        // The second of slack allows for coarse file times: with a start at 10:00:05.7, a file
        // stamped 10:00:05.0 still passes the 10:00:04.7 threshold.
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        ui::TestDesk d;
        DeskPrint printer(*d);
        printer.save(QJsonObject{{"paper", "a5"},
                                 {"printer", QJsonObject{{"url", m_queue}, {"name", "PDF"}}}});
        PrintDoc doc;
        doc.title = QStringLiteral("CupsCheck");
        doc.lines = {{"Consultation", "", "15,000"}};
        doc.totals = {{"Total", "15,000"}};
        QWidget window;
        window.show();
        bool done = false;
        QCoro::connect(printer.print(doc, std::nullopt, &window), &window,
                       [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QVERIFY(!window.findChild<QDialog*>(QStringLiteral("printDialog")));

        QString arrived;
        // The print task can end before the PDF is written, so each retry searches again and keeps
        // the path in arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!(arrived = newestPdf(started)).isEmpty(), 60000);
        QFile file(arrived);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
    }

private:
    // Returns the first match in folder order, or an empty string, which keeps the caller polling.
    [[nodiscard]] QString newestPdf(const QDateTime& after) const {
        for (const QString& dir : m_outputs)
            for (QDirIterator it(dir, {QStringLiteral("*.pdf")}, QDir::Files); it.hasNext();) {
                it.next();
                // The size check passes over a file that has been created but not yet filled.
                if (it.fileInfo().lastModified() >= after && it.fileInfo().size() > 0)
                    return it.filePath();
            }
        return {};
    }
    QString m_queue = QStringLiteral("QuorvelPDF");
    QStringList m_outputs;
};

QTEST_MAIN(TestCups)
#include "tst_cups.moc"
