// The dental sample, entered through DentalWork as the chart's tools enter it.
#include "clinic/testing/dental_sample.h"

#include "clinic/core/dental/dental_work.h"
#include "clinic/core/repo/clinic.h"

#include <QDate>

namespace {

// Binds a clinic, a patient and an optional visit, so that each call below reads as one line of
// the chart. The clinic is held by reference and has to outlive the object.
struct Add {
    Clinic& clinic;
    QString patient;
    QString visit;
    // Teeth may be empty for work that belongs to no single tooth, such as scaling or an x-ray.
    // Without a price the entry's own price stays unset.
    int operator()(const QString& code, const QString& status, QList<int> teeth,
                   const QString& faces = {}, std::optional<double> price = {},
                   const QString& jaw = QStringLiteral("both")) const {
        DentalWork::Entry e;
        e.patientId = patient;
        e.teeth = teeth;
        e.code = code;
        e.status = status;
        e.price = price;
        e.jaw = jaw;
        // The visit goes along with done work only; an existing or planned entry gets an empty id
        // even if this object holds a visit.
        e.visitId = status == QLatin1String("done") ? visit : QString();
        // The same face letters go to each tooth of the call: {54, 64} with "O" becomes 54 to "O"
        // and 64 to "O".
        for (const int t : teeth)
            e.faces.insert(t, faces);
        return DentalWork::addDental(clinic, e);
    }
};

// The extra 40 days put the last birthday safely in the past, so the age is the full number of
// years on whatever day this runs: born(4) is 4 years and about 40 days old.
QString born(int years) {
    return QDate::currentDate().addYears(-years).addDays(-40).toString(
        QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The patients are saved before their charts because each Add needs the id that savePatient
// returns. The adult's steps depend on their order: the loops below pick items by the status they
// have at that moment.
DentalSample seedDentalSample(Clinic& clinic) {
    const QList<std::tuple<const char*, const char16_t*, double>> services{
        {"filling", u"حشوة تجميلية", 150000},    {"rct", u"معالجة لبية", 400000},
        {"crown", u"تاج زيركون", 900000},        {"scaling", u"تنظيف وتلميع", 100000},
        {"extraction", u"قلع", 75000},           {"implant", u"زراعة سن", 2500000},
        {"ortho", u"تقويم ثابت معدني", 3000000}, {"sealant", u"حشوة وقائية", 60000},
        {"pulpotomy", u"بتر لب", 120000},        {"xray", u"صورة شعاعية", 0}};
    // Every code charted below as planned or done has a service here. Missing, caries, bridge,
    // veneer, fracture and abscess are entered as existing only and have none.
    for (const auto& [code, name, price] : services)
        clinic.saveService({{QStringLiteral("name"), QString::fromUtf16(name)},
                            {QStringLiteral("kind"), QStringLiteral("procedure")},
                            {QStringLiteral("price"), price},
                            {QStringLiteral("minutes"), 30},
                            {QStringLiteral("code"), QString::fromLatin1(code)}});

    DentalSample s;
    s.adult = clinic.savePatient({{QStringLiteral("name"), QStringLiteral("رنا عبد الله الخطيب")},
                                  {QStringLiteral("phone"), QStringLiteral("0944 221 873")},
                                  {QStringLiteral("birth_date"), born(34)},
                                  {QStringLiteral("gender"), QStringLiteral("f")}});
    s.child = clinic.savePatient({{QStringLiteral("name"), QStringLiteral("يزن محمد العلي")},
                                  {QStringLiteral("birth_date"), born(4)},
                                  {QStringLiteral("gender"), QStringLiteral("m")}});
    s.mixed = clinic.savePatient({{QStringLiteral("name"), QStringLiteral("جود سامر حداد")},
                                  {QStringLiteral("birth_date"), born(8)},
                                  {QStringLiteral("gender"), QStringLiteral("f")}});

    // What she came with, then what was done and billed at an earlier visit.
    const Add came{clinic, s.adult, {}};
    came(QStringLiteral("filling"), QStringLiteral("existing"), {17}, QStringLiteral("OD"));
    came(QStringLiteral("filling"), QStringLiteral("existing"), {26}, QStringLiteral("MOD"));
    came(QStringLiteral("crown"), QStringLiteral("existing"), {36});
    // Tooth 36 gets two entries, the crown and this root canal, so one tooth carries several
    // pieces of work.
    came(QStringLiteral("rct"), QStringLiteral("existing"), {36});
    came(QStringLiteral("missing"), QStringLiteral("existing"), {46});
    // The bridge spans 45 to 47 over tooth 46, which was entered as missing just before.
    came(QStringLiteral("bridge"), QStringLiteral("existing"), {45, 46, 47});
    came(QStringLiteral("veneer"), QStringLiteral("existing"), {11, 21});
    came(QStringLiteral("missing"), QStringLiteral("existing"), {18, 28, 38});
    came(QStringLiteral("caries"), QStringLiteral("existing"), {24}, QStringLiteral("OD"));
    came(QStringLiteral("caries"), QStringLiteral("existing"), {15}, QStringLiteral("M"));
    came(QStringLiteral("fracture"), QStringLiteral("existing"), {22});
    came(QStringLiteral("abscess"), QStringLiteral("existing"), {14});
    // This gap is where the first plan puts its implant.
    came(QStringLiteral("missing"), QStringLiteral("existing"), {25});
    // Started before the work is marked done, since its id goes into each dentalDone and into the
    // bill; it is finished after billing.
    const QString earlier = clinic.startVisit(s.adult);
    // The first plan, carried out at that visit: done by its last item.
    const Add before{clinic, s.adult, {}};
    before(QStringLiteral("implant"), QStringLiteral("planned"), {25});
    before(QStringLiteral("scaling"), QStringLiteral("planned"), {});
    // The jaw is the last parameter, so teeth, faces and price are passed empty to reach it.
    before(QStringLiteral("ortho"), QStringLiteral("planned"), {}, {}, {}, QStringLiteral("lower"));
    for (const Row& item : DentalWork::items(clinic, s.adult))
        if (util::s(item.value("status")) == QLatin1String("planned"))
            DentalWork::dentalDone(clinic, util::s(item.value("id")), earlier);
    // Billed before the second plan is entered, when the three items just done are the adult's
    // only done work.
    DentalWork::dentalBill(clinic, s.adult, QStringLiteral("cash"), std::nullopt, earlier);
    clinic.finishVisit(earlier);

    // The plan: planned work, accepted, part of it done today and not yet billed.
    const Add plan{clinic, s.adult, {}};
    // This plan answers the findings entered above: fillings for the caries on 24 and 15, then a
    // root canal and a crown for the abscess on 14.
    plan(QStringLiteral("filling"), QStringLiteral("planned"), {24}, QStringLiteral("OD"));
    plan(QStringLiteral("filling"), QStringLiteral("planned"), {15}, QStringLiteral("M"));
    plan(QStringLiteral("rct"), QStringLiteral("planned"), {14});
    plan(QStringLiteral("crown"), QStringLiteral("planned"), {14});
    plan(QStringLiteral("extraction"), QStringLiteral("planned"), {48});
    plan(QStringLiteral("xray"), QStringLiteral("planned"), {});
    // The result of openPlan is used without a check, so the patient must have an open plan at
    // this point, which is why the planned entries come first.
    DentalWork::accept(clinic, util::s(DentalWork::openPlan(clinic, s.adult)->value("id")));
    s.visit = clinic.startVisit(s.adult);
    // A new Add is needed because the one for the plan holds no visit, and the sealants done today
    // must carry this one.
    const Add today{clinic, s.adult, s.visit};
    today(QStringLiteral("sealant"), QStringLiteral("done"), {16, 27}, QStringLiteral("O"));
    // The x-ray has no tooth and is found by its code, the filling by tooth 15. The status test
    // passes over the existing caries on 15. Teeth 24, 14 and 48 stay planned, and no bill
    // follows, so today's work stays unbilled.
    for (const Row& item : DentalWork::items(clinic, s.adult)) {
        const QString code = util::s(item.value("code"));
        if (util::s(item.value("status")) == QLatin1String("planned") &&
            (code == QLatin1String("xray") || util::i(item.value("tooth")) == 15))
            DentalWork::dentalDone(clinic, util::s(item.value("id")), s.visit);
    }

    const Add child{clinic, s.child, {}};
    // In the two-digit tooth numbers a first digit of 5 to 8 means a primary tooth, so this
    // child's chart has primary teeth only.
    child(QStringLiteral("caries"), QStringLiteral("existing"), {54, 64}, QStringLiteral("O"));
    child(QStringLiteral("caries"), QStringLiteral("existing"), {75}, QStringLiteral("OD"));
    child(QStringLiteral("abscess"), QStringLiteral("existing"), {84});
    child(QStringLiteral("filling"), QStringLiteral("existing"), {65}, QStringLiteral("O"));
    child(QStringLiteral("extraction"), QStringLiteral("done"), {51});
    child(QStringLiteral("filling"), QStringLiteral("planned"), {54, 64}, QStringLiteral("O"));
    child(QStringLiteral("pulpotomy"), QStringLiteral("planned"), {75});
    child(QStringLiteral("extraction"), QStringLiteral("planned"), {84});
    child(QStringLiteral("sealant"), QStringLiteral("planned"), {55, 65, 74, 85},
          QStringLiteral("O"));

    // Permanent teeth such as 16 and 36 stand beside primary ones such as 55 and 85, with the four
    // primary central incisors gone.
    const Add mixed{clinic, s.mixed, {}};
    mixed(QStringLiteral("sealant"), QStringLiteral("existing"), {16, 26}, QStringLiteral("O"));
    mixed(QStringLiteral("caries"), QStringLiteral("existing"), {36}, QStringLiteral("O"));
    mixed(QStringLiteral("caries"), QStringLiteral("existing"), {55, 85}, QStringLiteral("D"));
    mixed(QStringLiteral("missing"), QStringLiteral("existing"), {51, 61, 71, 81});
    mixed(QStringLiteral("filling"), QStringLiteral("existing"), {64}, QStringLiteral("MO"));
    mixed(QStringLiteral("filling"), QStringLiteral("planned"), {36}, QStringLiteral("O"));
    mixed(QStringLiteral("filling"), QStringLiteral("planned"), {55, 85}, QStringLiteral("D"));
    mixed(QStringLiteral("sealant"), QStringLiteral("planned"), {46}, QStringLiteral("O"));
    return s;
}
