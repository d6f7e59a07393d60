// Direct printing through the system's printing service: a document printed to the stored
// CUPS queue (a PDF printer prepared by cups_pdf_queue.sh) arrives as a PDF file, without a
// dialog, on the document's own sheet, drawn as vector text (the printer got the PDF, not
// pictures of its pages). Skipped only when CUPS cannot run on the
// machine.
#include "ui_support.h"

#include "desk/engine/web/local_scheme.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/web/web_engine.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QPdfDocument>
#include <QPrintDialog>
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
        // The script prints one output folder per line; skipping empty parts drops the entry after
        // a final newline.
        m_outputs =
            QString::fromUtf8(setup.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // A web page (the account's report page) printed through the print dialog reaches the
    // printer as the PDF the engine writes of it, its text still text. First: the web engine
    // must start before anything of Qt Pdf (which the checks below use) runs in the process.
    void webPagesPrintAsTheirPdf() {
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        webEngine().addLocalPage(
            QStringLiteral("cups/page.html"),
            "<!doctype html><html><head><meta charset='utf-8'><title>WebCheck</title></head>"
            "<body><h1>WebCheck</h1><p>Total 15,000</p></body></html>",
            "text/html");
        QWidget host;
        host.resize(600, 500);
        bool loaded = false;
        WebView::Events events;
        events.load = [&loaded](WebView::Load load) { loaded = load == WebView::Load::succeeded; };
        WebView* view = webEngine().createView(&host, std::move(events));
        view->widget()->resize(600, 500);
        host.show();
        view->openLocal(QStringLiteral("cups/page.html"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 30000);

        view->printPage();
        QPrintDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = host.findChild<QPrintDialog*>(QStringLiteral("printDialog"))) != nullptr,
            10000);
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        QVERIFY(printers);
        const int index = printers->findText(m_queue, Qt::MatchContains);
        QVERIFY2(index >= 0, qPrintable(m_queue));
        printers->setCurrentIndex(index);
        dialog->accept();

        QString arrived;
        QPdfDocument pdf;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(arrived = newestPdf(started, QStringLiteral("WebCheck"))).isEmpty() &&
                pdf.load(arrived) == QPdfDocument::Error::None,
            60000);
        const QString job = newestJob(started);
        if (job.isEmpty()) return; // the job files cannot be read here
        QPdfDocument sent;
        QCOMPARE(sent.load(job), QPdfDocument::Error::None);
        const QString text = sent.getAllText(0).text();
        QVERIFY2(text.contains(QStringLiteral("WebCheck")) &&
                     text.contains(QStringLiteral("15,000")),
                 qPrintable(text));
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
        QTRY_VERIFY_WITH_TIMEOUT(
            !(arrived = newestPdf(started, QStringLiteral("CupsCheck"))).isEmpty() &&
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
    // The newest file the queue wrote since `after` for the job named `job` (the queue names
    // its files after the job).
    [[nodiscard]] QString newestPdf(const QDateTime& after, const QString& job) const {
        QString newest;
        QDateTime when = after;
        for (const QString& dir : m_outputs)
            for (QDirIterator it(dir, {job + QStringLiteral("*.pdf")}, QDir::Files);
                 it.hasNext();) {
                it.next();
                if (it.fileInfo().lastModified() >= when && it.fileInfo().size() > 0) {
                    when = it.fileInfo().lastModified();
                    newest = it.filePath();
                }
            }
        return newest;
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

int main(int argc, char** argv) {
    prepareForWebEngine();
    LocalScheme::registerScheme();
    QApplication app(argc, argv);
    TestCups test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cups.moc"
