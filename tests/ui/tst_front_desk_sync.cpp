// Two workstations linked to one server: patients opened offline on both receive the same
// local file number; after synchronising, the server's renumbering reaches the screens that
// are open on each, without reopening them. Views open during a pull of several pages
// reload once when it ends (or fails after storing some pages); hidden ones when shown.
#include "e2e.h"
#include "ui_support.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/flows/patient_flows.h"
#include "clinic/ui/patients/patient_screen.h"
#include "clinic/ui/patients/patients.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/kit/rows_model.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

using namespace e2e;

namespace {

const QString kPassword = QStringLiteral("front-desk-pass");

// The file numbers the patients list shows, by patient id.
QHash<QString, QString> shownNumbers(PatientsScreen& screen) {
    QHash<QString, QString> out;
    auto* list = screen.findChild<kit::DataList*>(QStringLiteral("patientsList"));
    if (!list) return out;
    kit::RowsModel* model = list->model();
    for (int i = 0; i < model->rowCount(); ++i)
        out.insert(util::s(model->row(i).value("id")),
                   model->data(model->index(i, 0), Qt::DisplayRole).toString());
    return out;
}

// Whether a label of the patient screen reads "ملف N…" (numbers are isolated for the
// right-to-left line; the isolation marks are left out of the comparison).
bool showsFile(PatientScreen& screen, qint64 number) {
    const QString prefix = QStringLiteral("ملف ") + QString::number(number);
    for (const QLabel* l : screen.findChildren<QLabel*>()) {
        QString text = l->text();
        for (const char16_t mark : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
            text.remove(QChar(mark));
        if (l->isVisible() && (text == prefix || text.startsWith(prefix + QStringLiteral(" "))))
            return true;
    }
    return false;
}

qint64 fileNo(Station& s, const QString& id) {
    return util::i(s->db().find(QStringLiteral("cl_patients"), id)->value("file_no"));
}

} // namespace

class TestFrontDeskSync final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        theme::applyDeskTheme(*qApp);
        m_server.demo(kPassword);
        m_server.start();
    }
    void init() { testsupport::failOnWarnings(); }

    void renumberedFilesReachOpenScreens() {
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        Clinic ca(*a.desk), cb(*b.desk);
        const QString pa = ca.savePatient({{"name", QStringLiteral("مريض من الاستقبال")}});
        const QString pb = cb.savePatient({{"name", QStringLiteral("مريض من غرفة الطبيب")}});
        QCOMPARE(fileNo(a, pa), fileNo(b, pb));

        PatientsScreen listA(ca), listB(cb);
        PatientScreen fileB(cb, pb);
        for (QWidget* w : {static_cast<QWidget*>(&listA), static_cast<QWidget*>(&listB),
                           static_cast<QWidget*>(&fileB)}) {
            w->resize(1200, 760);
            w->show();
        }
        QTRY_COMPARE(shownNumbers(listB).value(pb), QString::number(fileNo(b, pb)));

        await(a->syncNow());
        await(b->syncNow());
        await(a->syncNow());
        const qint64 finalA = fileNo(a, pa);
        const qint64 finalB = fileNo(b, pb);
        QVERIFY(finalA != finalB);
        QCOMPARE(fileNo(b, pa), finalA);
        QCOMPARE(fileNo(a, pb), finalB);

        // Both lists show both patients with the server's numbers; the open file follows.
        for (PatientsScreen* list : {&listA, &listB}) {
            QTRY_COMPARE(shownNumbers(*list).value(pa), QString::number(finalA));
            QTRY_COMPARE(shownNumbers(*list).value(pb), QString::number(finalB));
        }
        QTRY_VERIFY(showsFile(fileB, finalB));
    }

    void pulledPagesReachViewsOnce_data() {
        QTest::addColumn<int>("brokenRequest");
        QTest::newRow("whole pull") << 0;
        QTest::newRow("pull broken at its third page") << 3;
    }
    void pulledPagesReachViewsOnce() {
        QFETCH(int, brokenRequest);
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, proxy.url(), kDoctor, kPassword, kSlug);
        const QString countSql = QStringLiteral("SELECT COUNT(*) FROM cl_patients");

        // The views of one module on screen and of another one visited earlier.
        QStackedWidget modules;
        const auto load = [&b, countSql](const QVariantList&) -> QCoro::Task<int> {
            co_return count(b, countSql);
        };
        const auto label = [](const int& n) { return new QLabel(QString::number(n)); };
        auto* shown = new kit::Live<int>(b->db(), load, label);
        auto* hidden = new kit::Live<int>(b->db(), load, label);
        modules.addWidget(shown);
        modules.addWidget(hidden);
        modules.setCurrentWidget(shown);
        modules.show();
        const int before = count(b, countSql);
        QTRY_COMPARE(shown->data(), std::optional<int>(before));
        QVERIFY(hidden->data());

        // Three pages of patients from the other workstation.
        a->db().tx([&](LocalDb::Tx& t) {
            for (int k = 0; k < 1200; ++k)
                a->db().insert(QStringLiteral("cl_patients"),
                               {{"name", QStringLiteral("مريض منقول %1").arg(k)}}, &t);
        });
        while (a->db().pending() > 0)
            await(DeskProbe::pushOnly(*a.desk));

        int changesAsked = 0;
        proxy.setRule([&changesAsked, brokenRequest](const HttpRequest& r) {
            if (r.target.contains("/changes") && ++changesAsked == brokenRequest)
                return Action{Action::respond, 500, "{}"};
            return Action{};
        });
        const int shownBefore = shown->generation();
        const int hiddenBefore = hidden->generation();
        await(b->syncNow());
        const int after = count(b, countSql);
        if (brokenRequest) {
            QVERIFY(b->syncState() != SyncState::idle);
            QVERIFY2(after > before && after < before + 1200, qPrintable(QString::number(after)));
        } else {
            QCOMPARE(b->syncState(), SyncState::idle);
            QCOMPARE(after, before + 1200);
        }
        QVERIFY(changesAsked >= 3);

        // The view on screen shows what is stored, after one reload for the whole pull.
        QTRY_COMPARE(shown->data(), std::optional<int>(after));
        QTest::qWait(50);
        QCOMPARE(shown->generation(), shownBefore + 1);
        // The hidden one waits, then reloads once shown.
        QCOMPARE(hidden->generation(), hiddenBefore);
        QVERIFY(hidden->stale());
        modules.setCurrentWidget(hidden);
        QTRY_COMPARE(hidden->data(), std::optional<int>(after));
        QCOMPARE(hidden->generation(), hiddenBefore + 1);
    }

private:
    Server m_server;
};

QTEST_MAIN(TestFrontDeskSync)
#include "tst_front_desk_sync.moc"
