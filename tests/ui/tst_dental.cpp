// The dental chart on the real widget: teeth and faces picked by mouse on the painted chart,
// entering work from the tools (faces, status, price, the toast, what stays selected), the
// view by age and the stored mode, the plan's buttons and billing, a receptionist's
// read-only chart, and reloads that keep the selection, the typed price and the widgets.
#include "clinic/core/dental/dental_work.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/testing/dental_sample.h"
#include "clinic/ui/dental/dental_chart.h"
#include "clinic/ui/dental/dental_sections.h"
#include "clinic/ui/dental/flat.h"
#include "clinic/ui/dental/mouth3d.h"
#include "clinic/ui/dental/price_cell.h"
#include "clinic/ui/dental/seg.h"
#include "clinic/ui/patients/patient_panels.h"
#include "clinic/ui/patients/patient_screen.h"
#include "clinic/ui/visit/visit_panels.h"
#include "desk/core/util/money.h"
#include "desk/engine/web/local_scheme.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/web/web_engine.h"
#include "ui_support.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

QString s(const Row& r, const char* key) {
    return util::s(r.value(QLatin1String(key)));
}

QString born(int years) {
    return QDate::currentDate().addYears(-years).addDays(-10).toString("yyyy-MM-dd");
}

// A chart in a shown window over a clinic with a signed-in member.
struct ChartFixture {
    ui::TestDesk desk;
    std::unique_ptr<Clinic> clinic;
    QString patient;
    QWidget window;
    DentalChart* chart = nullptr;

    explicit ChartFixture(const QString& role = "owner", const QString& birth = born(30),
                          const QString& visit = {}) {
        desk.signIn(desk.owner);
        clinic = std::make_unique<Clinic>(*desk);
        patient = clinic->savePatient({{"name", "رنا"}, {"birth_date", birth}});
        if (role == "reception") desk.signIn(desk.reception);
        open(visit);
    }
    void open(const QString& visit = {}) {
        delete chart;
        chart = new DentalChart(*clinic, *clinic->patient(patient), visit, &window);
        window.resize(1000, 900);
        chart->resize(1000, 900);
        window.show();
        QTest::qWait(20);
    }
    Rows items() const { return DentalWork::items(*clinic, patient); }
    Flat* flat() const { return chart->flat(); }
    void clickTooth(int tooth) const {
        const QRectF r = flat()->toothRect(tooth);
        QTest::mouseClick(flat(), Qt::LeftButton, {},
                          QPoint(int(r.center().x()), int(r.top() + r.height() * 0.12)));
    }
    void clickFace(int tooth, QChar face) const {
        QTest::mouseClick(flat(), Qt::LeftButton, {},
                          flat()->faceRect(tooth, face).center().toPoint());
    }
    void clickSeg(Seg* seg, const QString& key) const {
        QTest::mouseClick(seg, Qt::LeftButton, {}, seg->optionRect(key).center());
    }
};

} // namespace

class TestDental final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    void init() { testsupport::failOnWarnings(); }

    // The chart joins the patient file (for every member: read-only for the others) and
    // the visit screen where the workspace has the dental module; in the visit, work done
    // carries the visit.
    void registeredWithTheDentalModule() {
        ChartFixture f;
        const Row patient = *f.clinic->patient(f.patient);
        const auto ids = [&](bool doctor) {
            QStringList out;
            for (const PatientPanel& p : panelsFor(*f.clinic, patient, doctor))
                out << p.id;
            return out;
        };
        QVERIFY(!ids(true).contains("dental"));
        QVERIFY(visitPanelsFor(*f.clinic, patient).isEmpty() ||
                visitPanelsFor(*f.clinic, patient).first().id != "dental");
        DeskProbe::account(*f.desk, QJsonObject{{"modules", QJsonArray{"dental"}}});
        QVERIFY(ids(true).contains("dental"));
        QVERIFY(ids(false).contains("dental"));
        const QList<VisitPanel> visit = visitPanelsFor(*f.clinic, patient);
        QVERIFY(!visit.isEmpty());
        QCOMPARE(visit.first().id, QStringLiteral("dental"));
        const QString visitId = f.clinic->startVisit(f.patient);
        std::unique_ptr<QWidget> built(visit.first().build(*f.clinic, patient, visitId));
        auto* chart = qobject_cast<DentalChart*>(built.get());
        QVERIFY(chart);
        built->show();
        chart->toggle(46);
        QTest::mouseClick(chart->statusChooser(), Qt::LeftButton, {},
                          chart->statusChooser()->optionRect("done").center());
        QTest::mouseClick(chart->codeButton("rct"), Qt::LeftButton);
        QCOMPARE(s(f.items().value(0), "visit_id"), visitId);
    }

    void pickingTeethAndFacesByMouse() {
        ChartFixture f;
        f.clickTooth(16);
        QCOMPARE(f.chart->selected(), QList<int>{16});
        // A face of another tooth selects it with that face only.
        f.clickFace(17, u'M');
        QCOMPARE(f.chart->selected(), (QList<int>{16, 17}));
        QCOMPARE(f.chart->surfacesOf(17), QStringLiteral("M"));
        QCOMPARE(f.chart->surfacesOf(16), QString());
        f.clickFace(17, u'O');
        QCOMPARE(f.chart->surfacesOf(17), QStringLiteral("MO"));
        QCOMPARE(f.chart->selectionTexts(), (QStringList{"16", "17 · MO"}));
        // Picking both faces off leaves the tooth selected; its number unselects it.
        f.clickFace(17, u'M');
        f.clickFace(17, u'O');
        QCOMPARE(f.chart->selected(), (QList<int>{16, 17}));
        f.clickTooth(17);
        QCOMPARE(f.chart->selected(), QList<int>{16});
        // The faces lie where the patient's side puts them: M towards the midline.
        QVERIFY(f.flat()->faceRect(16, u'M').center().x() >
                f.flat()->faceRect(16, u'D').center().x());
        QVERIFY(f.flat()->faceRect(26, u'M').center().x() <
                f.flat()->faceRect(26, u'D').center().x());
        QVERIFY(f.flat()->faceRect(36, u'L').center().y() <
                f.flat()->faceRect(36, u'B').center().y());
        QCOMPARE(f.flat()->tipAt(f.flat()->faceRect(36, u'O').center()),
                 QStringLiteral("36 · إطباقي"));
        f.chart->clearSelection();
        QVERIFY(f.chart->selected().isEmpty());
        QCOMPARE(f.chart->selectionTexts(),
                 QStringList{"لم تحدد سناً بعد — إجراءات كامل الفم والتقويم متاحة دائماً."});
    }

    // 16 and 17, chip O, face M on 16, "أُنجز اليوم", filling: MO and O, done in the visit;
    // the teeth stay selected, the faces and the price are cleared.
    void addingFromTheTools_data() {
        QTest::addColumn<bool>("inVisit");
        QTest::newRow("patient screen") << false;
        QTest::newRow("visit screen") << true;
    }
    void addingFromTheTools() {
        QFETCH(bool, inVisit);
        ChartFixture f;
        const QString visit = inVisit ? f.clinic->startVisit(f.patient) : QString();
        f.open(visit);
        QVERIFY(!f.chart->codeButton("filling")->isVisibleTo(f.chart));
        f.clickTooth(16);
        f.clickTooth(17);
        QVERIFY(f.chart->codeButton("filling")->isVisibleTo(f.chart));
        QTest::mouseClick(f.chart->faceChip(u'O'), Qt::LeftButton);
        f.clickFace(16, u'M');
        f.clickSeg(f.chart->statusChooser(), "done");
        ui::type(f.chart->priceEdit(), "٢٥٠");
        QTest::mouseClick(f.chart->codeButton("filling"), Qt::LeftButton);
        QCOMPARE(ui::toastText(f.chart), QStringLiteral("حشوة · 16، 17 (2)"));
        const Rows r = f.items();
        QCOMPARE(r.size(), 2);
        QCOMPARE(s(r[0], "surfaces"), QStringLiteral("MO"));
        QCOMPARE(s(r[1], "surfaces"), QStringLiteral("O"));
        QCOMPARE(s(r[0], "status"), QStringLiteral("done"));
        QCOMPARE(util::n(r[1].value("price")), 250.0);
        QCOMPARE(s(r[0], "visit_id"), visit);
        QCOMPARE(f.chart->selected(), (QList<int>{16, 17}));
        QCOMPARE(f.chart->surfacesOf(16), QString());
        QVERIFY(!f.chart->faceChip(u'O')->isChecked());
        QVERIFY(f.chart->priceEdit()->text().isEmpty());
    }

    void wholeMouthAndOrthodontics() {
        ChartFixture f;
        QVERIFY(f.chart->codeButton("scaling")->isVisibleTo(f.chart));
        QTest::mouseClick(f.chart->codeButton("scaling"), Qt::LeftButton);
        QCOMPARE(ui::toastText(f.chart), QStringLiteral("تنظيف وتلميع · كامل الفم"));
        f.clickSeg(f.chart->jawChooser(), "upper");
        f.clickSeg(f.chart->statusChooser(), "done");
        QTest::mouseClick(f.chart->codeButton("ortho"), Qt::LeftButton);
        QCOMPARE(ui::toastText(f.chart), QStringLiteral("تقويم ثابت معدني · الفك العلوي"));
        f.clickSeg(f.chart->jawChooser(), "lower");
        QTest::mouseClick(f.chart->codeButton("ortho"), Qt::LeftButton);
        const Rows r = f.items();
        QCOMPARE(s(r[0], "tooth"), QStringLiteral("0"));
        QCOMPARE(s(r[1], "jaw"), QStringLiteral("upper"));
        QCOMPARE(orthoPills(r), QStringList{"تقويم ثابت معدني"});
        QTRY_VERIFY(f.chart->findChild<kit::Pill*>());
        // A code for teeth with none selected is refused with its message.
        f.chart->add("crown");
        QCOMPARE(ui::toastText(f.chart), QStringLiteral("اختر سناً أولاً."));
        QCOMPARE(f.items().size(), 3);
    }

    void viewByAge_data() {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("teeth");
        QTest::newRow("4 years") << born(4) << "primary" << 20;
        QTest::newRow("8 years") << born(8) << "mixed" << 52;
        QTest::newRow("30 years") << born(30) << "permanent" << 32;
        QTest::newRow("no birth date") << QString() << "permanent" << 32;
    }
    void viewByAge() {
        QFETCH(QString, birth);
        QFETCH(QString, view);
        QFETCH(int, teeth);
        ChartFixture f("owner", birth);
        QCOMPARE(f.chart->view(), view);
        QCOMPARE(f.flat()->teeth().size(), teeth);
        QCOMPARE(f.chart->viewChooser()->current(), view);
    }

    // The mode is a setting of this computer: a new chart opens on it, and the model the
    // three-dimensional mouth draws carries the selection made on the flat chart.
    void storedModeAndTheModel() {
        ChartFixture f;
        QVERIFY(!f.chart->mouth());
        f.clickTooth(21);
        f.clickSeg(f.chart->modeChooser(), "3d");
        QVERIFY(f.chart->mouth() && f.chart->mouth()->isVisibleTo(f.chart));
        QVERIFY(!f.flat()->isVisibleTo(f.chart));
        QCOMPARE(f.chart->chartModel()["selected"].toArray(), QJsonArray{21});
        QCOMPARE(f.chart->chartModel()["teeth"].toObject(), QJsonObject{});
        f.open();
        QCOMPARE(f.chart->mode(), QStringLiteral("3d"));
        QVERIFY(f.chart->mouth());
        f.chart->setMode("2d");
        f.open();
        QVERIFY(!f.chart->mouth());
    }

    void readOnlyForAReceptionist() {
        ui::TestDesk desk;
        desk.signIn(desk.owner);
        Clinic clinic(*desk);
        const DentalSample sample = seedDentalSample(clinic);
        desk.signIn(desk.reception);
        QWidget window;
        auto* chart = new DentalChart(clinic, *clinic.patient(sample.adult), {}, &window);
        window.resize(1000, 1400);
        chart->resize(1000, 1400);
        window.show();
        QVERIFY(!chart->canEdit());
        QVERIFY(!chart->tools());
        QVERIFY(!chart->hint());
        const QRectF r = chart->flat()->toothRect(24);
        QTest::mouseClick(chart->flat(), Qt::LeftButton, {}, r.center().toPoint());
        QVERIFY(chart->selected().isEmpty());
        chart->toggle(24);
        QVERIFY(chart->selected().isEmpty());
        // The plan, legend and history are there, without edit controls; billing stays
        // with the member's right to bill.
        QTRY_VERIFY(chart->findChild<QWidget*>("dentalPlan"));
        QVERIFY(chart->findChildren<PriceCell*>().isEmpty());
        QVERIFY(!chart->findChild<QPushButton*>("acceptPlan"));
        QVERIFY(!chart->findChild<QPushButton*>("planDone"));
        QVERIFY(chart->findChild<QPushButton*>("printPlan"));
        QVERIFY(chart->findChild<QPushButton*>("billDone"));
        QVERIFY(chart->findChild<History*>());
        const QPointF number(r.center().x(), r.top() + r.height() * 0.12);
        QVERIFY(chart->flat()->tipAt(number).startsWith(QStringLiteral("السن 24\n")));
    }

    // A change elsewhere redraws the chart and leaves the member's work as it was; a
    // notification that changed nothing rebuilds nothing.
    void reloadsKeepTheWork() {
        ChartFixture f;
        f.clickFace(36, u'O');
        ui::type(f.chart->priceEdit(), "500");
        QLineEdit* price = f.chart->priceEdit();
        QTRY_VERIFY(f.chart->live()->view());
        QWidget* below = f.chart->live()->view();
        f.clinic->db().touch();
        QTest::qWait(60);
        QCOMPARE(f.chart->live()->view(), below);

        DentalWork::Entry e;
        e.patientId = f.patient;
        e.teeth = {11};
        e.code = "crown";
        DentalWork::addDental(*f.clinic, e);
        QTRY_VERIFY(f.chart->live()->view() != below);
        QCOMPARE(f.chart->chartModel()["teeth"].toObject().keys(), QStringList{"11"});
        QCOMPARE(f.chart->selected(), QList<int>{36});
        QCOMPARE(f.chart->surfacesOf(36), QStringLiteral("O"));
        QCOMPARE(f.chart->priceEdit(), price);
        QCOMPARE(price->text(), QStringLiteral("500"));

        // The host screen builds the chart again (billing changes the patient's account,
        // and the patient screen rebuilds its page): the new chart takes the work up.
        f.chart->setView("mixed");
        DentalChart rebuilt(*f.clinic, *f.clinic->patient(f.patient), {}, &f.window);
        QCOMPARE(rebuilt.selected(), QList<int>{36});
        QCOMPARE(rebuilt.priceEdit()->text(), QStringLiteral("500"));
        f.open();
        QCOMPARE(f.chart->selected(), QList<int>{36});
        QCOMPARE(f.chart->surfacesOf(36), QStringLiteral("O"));
        QCOMPARE(f.chart->priceEdit()->text(), QStringLiteral("500"));
        QCOMPARE(f.chart->view(), QStringLiteral("mixed"));
        // Another patient's chart starts afresh.
        const QString other = f.clinic->savePatient({{"name", "سامر"}});
        DentalChart fresh(*f.clinic, *f.clinic->patient(other), {}, &f.window);
        QVERIFY(fresh.selected().isEmpty());
        QVERIFY(fresh.priceEdit()->text().isEmpty());
    }

    // On the patient screen, billing the done work changes the patient's account and the
    // screen builds its page again: the chart there still has the selected tooth.
    void billingOnThePatientScreenKeepsTheSelection() {
        ui::TestDesk desk;
        desk.signIn(desk.owner);
        DeskProbe::account(*desk, QJsonObject{{"modules", QJsonArray{"dental"}}});
        Clinic clinic(*desk);
        const DentalSample sample = seedDentalSample(clinic);
        PatientScreen screen(clinic, sample.adult);
        screen.resize(1200, 900);
        screen.show();
        QTRY_VERIFY(screen.findChild<DentalChart*>());
        QPointer<DentalChart> first = screen.findChild<DentalChart*>();
        first->toggle(24);
        QTRY_VERIFY(first->findChild<QPushButton*>("billDone"));
        QTest::mouseClick(first->findChild<QPushButton*>("billDone"), Qt::LeftButton);
        QTRY_VERIFY(first.isNull());
        auto* again = screen.findChild<DentalChart*>();
        QVERIFY(again);
        QCOMPARE(again->selected(), QList<int>{24});
        QVERIFY(DentalWork::dentalUnbilled(clinic, sample.adult).isEmpty());
    }

    void planButtonsAndBilling() {
        ChartFixture f;
        f.clinic->saveService({{"name", "تاج"}, {"price", 900}, {"code", "crown"}});
        f.clickTooth(14);
        QTest::mouseClick(f.chart->codeButton("crown"), Qt::LeftButton);
        f.clickTooth(14);
        f.clickTooth(15);
        QTest::mouseClick(f.chart->codeButton("rct"), Qt::LeftButton);
        QTRY_COMPARE(f.chart->findChildren<QPushButton*>("planDone").size(), 2);
        QTest::mouseClick(f.chart->findChild<QPushButton*>("acceptPlan"), Qt::LeftButton);
        QTRY_VERIFY(!f.chart->findChild<QPushButton*>("acceptPlan"));
        QCOMPARE(s(*DentalWork::openPlan(*f.clinic, f.patient), "status"),
                 QStringLiteral("accepted"));

        // The rct's price typed in its cell, then both done.
        auto cells = f.chart->findChildren<PriceCell*>("priceCell");
        QCOMPARE(cells.size(), 2);
        cells[1]->setFocus();
        cells[1]->selectAll();
        ui::type(cells[1], "400");
        QTest::keyClick(cells[1], Qt::Key_Return);
        QTRY_COMPARE(util::n(f.items()[1].value("price")), 400.0);
        QTRY_COMPARE(f.chart->findChildren<QPushButton*>("planDone").size(), 2);
        QTest::mouseClick(f.chart->findChildren<QPushButton*>("planDone").first(), Qt::LeftButton);
        QTRY_COMPARE(f.chart->findChildren<QPushButton*>("planDone").size(), 1);
        QTest::mouseClick(f.chart->findChild<QPushButton*>("planDone"), Qt::LeftButton);
        QTRY_COMPARE(f.chart->findChildren<QPushButton*>("planDone").size(), 0);
        QTRY_VERIFY(f.chart->findChild<QWidget*>("unbilledBox"));
        QCOMPARE(f.chart->findChild<QLabel*>("unbilledSummary")->text(),
                 QStringLiteral("منجز غير مفوتر: 2 · ") + Money::fmt(1300));
        auto* paid = f.chart->findChild<QWidget*>("paidNow")->findChild<QLineEdit*>();
        ui::type(paid, "300");
        QTest::mouseClick(f.chart->findChild<QPushButton*>("billDone"), Qt::LeftButton);
        QCOMPARE(ui::toastText(f.chart),
                 QStringLiteral("صدرت الفاتورة، والباقي دين على المريض إن وُجد."));
        QTRY_VERIFY(!f.chart->findChild<QWidget*>("unbilledBox"));
        const QString invoice = s(f.items()[0], "invoice_id");
        QVERIFY(!invoice.isEmpty());
        QCOMPARE(s(f.items()[1], "invoice_id"), invoice);
        QCOMPARE(util::n(f.clinic->db().find("cl_invoices", invoice)->value("paid")), 300.0);
        // Billed work shows its price without a cell and offers no undo.
        QVERIFY(f.chart->findChildren<PriceCell*>("priceCell").isEmpty());
        QVERIFY(!f.chart->findChild<QPushButton*>("planUndo"));
    }
};

// The three-dimensional view loads the web engine, which must be prepared before the
// application object exists.
int main(int argc, char** argv) {
    prepareForWebEngine();
    LocalScheme::registerScheme();
    QApplication app(argc, argv);
    TestDental test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dental.moc"
