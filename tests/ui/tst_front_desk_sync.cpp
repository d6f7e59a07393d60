// Two workstations linked to one server: patients opened offline on both receive the same
// local file number; after synchronising, the server's renumbering reaches the screens that
// are open on each, without reopening them.
#include "e2e.h"
#include "ui_support.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/patients/patient_screen.h"
#include "clinic/ui/patients/patients.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/rows_model.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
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

private:
    Server m_server;
};

QTEST_MAIN(TestFrontDeskSync)
#include "tst_front_desk_sync.moc"
