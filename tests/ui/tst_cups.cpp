// Direct printing through the system's printing service: a document printed to the stored
// CUPS queue (a PDF printer prepared by cups_pdf_queue.sh) arrives as a PDF file, without a
// dialog, on the document's own sheet, drawn as vector text (the printer got the PDF, not
// pictures of its pages). Skipped only when CUPS cannot run on the
// machine.
#include "ui_support.h"

#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QPdfDocument>
#include <QProcess>
#include <QTest>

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
        m_outputs =
            QString::fromUtf8(setup.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    void printsDirectlyToTheQueue() {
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

        // The queue writes its file a while after taking the job: wait until it is whole.
        QString arrived;
        QPdfDocument pdf;
        QTRY_VERIFY_WITH_TIMEOUT(!(arrived = newestPdf(started)).isEmpty() &&
                                     pdf.load(arrived) == QPdfDocument::Error::None,
                                 60000);
        QCOMPARE(pdf.pageCount(), 1);
        // The job the scheduler received is the document's PDF, its text still text (this
        // queue itself re-writes jobs through PostScript, so what it files reads as outlines).
        const QString job = newestJob(started);
        if (job.isEmpty()) {
            qInfo("the scheduler's job files cannot be read here: the job's text is not checked");
        } else {
            QPdfDocument sent;
            QCOMPARE(sent.load(job), QPdfDocument::Error::None);
            const QString text = sent.getAllText(0).text();
            QVERIFY2(text.contains(QStringLiteral("CupsCheck")) &&
                         text.contains(QStringLiteral("15,000")),
                     qPrintable(text));
        }
        // A5: 148 × 210 mm.
        const QSizeF points = pdf.pagePointSize(0);
        QVERIFY2(qAbs(points.width() - 419.5) < 3 && qAbs(points.height() - 595.3) < 3,
                 qPrintable(QStringLiteral("%1 × %2").arg(points.width()).arg(points.height())));
    }

private:
    [[nodiscard]] QString newestPdf(const QDateTime& after) const {
        for (const QString& dir : m_outputs)
            for (QDirIterator it(dir, {QStringLiteral("*.pdf")}, QDir::Files); it.hasNext();) {
                it.next();
                if (it.fileInfo().lastModified() >= after && it.fileInfo().size() > 0)
                    return it.filePath();
            }
        return {};
    }
    // The newest document file the scheduler keeps of its jobs (readable by root).
    [[nodiscard]] static QString newestJob(const QDateTime& after) {
        QString newest;
        QDateTime when = after;
        for (QDirIterator it(QStringLiteral("/var/spool/cups"), {QStringLiteral("d*-001")},
                             QDir::Files);
             it.hasNext();) {
            it.next();
            if (it.fileInfo().lastModified() >= when && it.fileInfo().isReadable()) {
                when = it.fileInfo().lastModified();
                newest = it.filePath();
            }
        }
        return newest;
    }
    QString m_queue = QStringLiteral("QuorvelPDF");
    QStringList m_outputs;
};

QTEST_MAIN(TestCups)
#include "tst_cups.moc"
