// Printing a medical report: synchronised and online, the account's page of the report opens
// through a signed link; not synchronised, offline, a refused link or one slower than ten
// seconds, the local letter goes to the printer instead.
#include "e2e.h"
#include "ui_support.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/report_work.h"
#include "clinic/ui/report/report_dialog.h"
#include "desk/engine/web/desk_web_view.h"
#include "desk/engine/web/local_scheme.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/web/web_engine.h"
#include "desk/ui/web/web_window.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

using namespace e2e;

namespace {

const QString kPassword = QStringLiteral("report-link-pass");

int requestsTo(const Proxy& proxy, const char* call) {
    int n = 0;
    for (const auto& r : proxy.seen())
        if (r.target.endsWith(QByteArray("/api/desktop/") + call)) ++n;
    return n;
}

} // namespace

class TestReportLink final : public QObject {
    Q_OBJECT

    Server m_server;
    std::unique_ptr<Proxy> m_proxy;
    std::unique_ptr<Station> m_station;

private Q_SLOTS:
    void initTestCase() {
        theme::applyDeskTheme(*qApp);
        // The web engine's start-up notices about this headless machine come here, before
        // warnings count as failures.
        {
            DeskWebView warm;
            warm.show();
            QSignalSpy loaded(&warm, &QWebEngineView::loadFinished);
            warm.setHtml(QStringLiteral("<p>.</p>"));
            QVERIFY(loaded.wait(20000));
        }
        m_server.demo(kPassword);
        m_server.start();
        m_proxy = std::make_unique<Proxy>(m_server.url());
        m_station = std::make_unique<Station>();
        linkAndSync(*m_station, m_proxy->url(), kDoctor, kPassword, kSlug);
    }
    void init() { testsupport::failOnWarnings(); }

    void serverPageOrLocalLetter_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("page");    // the server's page opens (else the local letter)
        QTest::addColumn<int>("linkAsks"); // requests for a signed link
        // The panel the print was asked from is rebuilt while the flow waits (a
        // synchronisation that lands rebuilds the patient screen's live view).
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("synchronised and online") << "" << true << 1 << false;
        QTest::newRow("offline") << "offline" << false << 0 << false;
        QTest::newRow("push refused: not synchronised") << "push" << false << 0 << false;
        QTest::newRow("link refused") << "refuse" << false << 1 << false;
        QTest::newRow("link slower than ten seconds") << "slow" << false << 1 << false;
        QTest::newRow("panel rebuilt, online") << "" << true << 1 << true;
        QTest::newRow("panel rebuilt, offline") << "offline" << false << 0 << true;
    }
    void serverPageOrLocalLetter() {
        QFETCH(QString, fault);
        QFETCH(bool, page);
        QFETCH(int, linkAsks);
        QFETCH(bool, rebuilt);
        Clinic clinic(*m_station->desk);
        const QString patient =
            clinic.savePatient({{"name", QStringLiteral("هند الأحمد")}, {"gender", "f"}});
        const QString report = ReportWork::saveReport(clinic, {{"patient_id", patient},
                                                               {"kind", "sick_leave"},
                                                               {"seen_on", "2025-03-02"},
                                                               {"rest_days", 3},
                                                               {"rest_from", "2025-03-02"},
                                                               {"body", "التهاب لوزات حاد"}});

        m_proxy->reopen();
        m_proxy->setRule({});
        if (fault == "offline") m_proxy->close();
        if (fault == "push")
            m_proxy->setRule([](const HttpRequest& r) {
                return r.target.endsWith("/push") ? Action(Action::respond, 500) : Action();
            });
        if (fault == "refuse")
            m_proxy->setRule([](const HttpRequest& r) {
                return r.target.endsWith("/web-link") ? Action(Action::respond, 500) : Action();
            });
        if (fault == "slow")
            m_proxy->setRule([](const HttpRequest& r) {
                return r.target.endsWith("/web-link") ? Action(Action::hold) : Action();
            });
        m_proxy->clearSeen();

        NavStack stack;
        stack.resize(900, 700);
        auto* patientScreen = new QLabel(QStringLiteral("ملف المريض"));
        QPointer<QWidget> panel = new QWidget(patientScreen);
        stack.push(patientScreen);
        stack.show();
        QElapsedTimer clock;
        clock.start();
        auto printing = printMedicalReport(panel, clinic, report);
        if (rebuilt) delete panel;
        if (page) {
            QTRY_COMPARE_WITH_TIMEOUT(stack.depth(), 2, 20000);
            auto* window = qobject_cast<WebWindow*>(stack.currentWidget());
            QVERIFY(window);
            QVERIFY2(window->url().toString().startsWith(m_server.url() + "/clinic-report/" +
                                                         report + "?link="),
                     qPrintable(window->url().toString()));
            // The link opens the report itself: the server accepted its signature.
            // The page's text comes back later; the shared copy outlives a late answer.
            auto text = std::make_shared<QString>();
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    qobject_cast<DeskWebView*>(window->view()->widget())
                        ->page()
                        ->toPlainText([text](const QString& t) { *text = t; });
                    return text->contains(QStringLiteral("هند الأحمد")) &&
                           text->contains(QStringLiteral("التهاب لوزات حاد"));
                }(),
                20000);
            QVERIFY(!stack.findChild<QDialog*>("printDialog"));
        } else {
            // No printer chosen here: the local letter goes through the print dialog.
            QTRY_VERIFY_WITH_TIMEOUT(stack.findChild<QDialog*>("printDialog"), 20000);
            if (fault == "slow") QVERIFY(clock.elapsed() >= 9500);
            QCOMPARE(stack.depth(), 1);
            stack.findChild<QDialog*>("printDialog")->reject();
        }
        await(std::move(printing));
        QCOMPARE(requestsTo(*m_proxy, "web-link"), linkAsks);
        m_proxy->release();
    }
};

int main(int argc, char** argv) {
    prepareForWebEngine();
    LocalScheme::registerScheme();
    QApplication app(argc, argv);
    TestReportLink test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_report_link.moc"
