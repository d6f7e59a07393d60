// The demo's periodontal charts, pregnancies and vaccinations, drawn from a seeded generator
// and dated from the seeding day, so every panel has something true to show.
#include "demo_care.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

// Builds the care rows in one pass over the stored patients: careRows sorts them by file number,
// picks a kind of record by age and gender, then adds infants with files of their own. A Maker
// gathers the rows by table; its perio, pregnancy and vaccinate steps pass rows through stamped()
// for an id and times, then to add(). Chart values come from generators seeded per patient, while
// other draws come from the Maker's `r` in call order, so adding or removing a draw shifts the
// values after it. Row ids differ on each run.
const int kUpper[] = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
// mouth() uses positions in this array: index 2 is tooth 46 and index 13 is tooth 36. Reordering
// it would change which tooth can be lost.
const int kLower[] = {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};

// Reads `minutes` as local wall-clock time since midnight and returns UTC text. QTime::addSecs
// wraps at midnight, so 1500 would give 01:00 of the same day, not the next one; callers must stay
// below 1440.
QString utc(const QDate& day, int minutes) {
    return QDateTime(day, QTime(0, 0).addSecs(minutes * 60), QTimeZone::systemTimeZone())
        .toUTC()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString ymd(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString jsonText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Keeps the plan by reference, so the plan must outlive the Maker.
struct Maker {
    const ClinicPlan& plan;
    QRandomGenerator r;
    qint64 clock;
    QJsonObject tables;

    // The seed is a function of plan.seed, so a plan repeats its draws, but on another stream than
    // the clinic rows, which use plan.seed itself. The id clock starts 20 days before now, ten
    // days after the clinic Builder's, so for the same `now` these ids sort after that Builder's.
    Maker(const ClinicPlan& p)
        : plan(p), r(p.seed * 31 + 5), clock(p.now.toMSecsSinceEpoch() - 20LL * 24 * 3600 * 1000) {}
    // Moves one millisecond per id, so ids sort in the order they were made. The time inside an id
    // is unrelated to the row's own dates.
    QString id() { return ulid(clock++); }
    void add(const char* table, const QJsonObject& row) {
        // value() returns a copy, so the grown list has to be inserted again. A table seen for the
        // first time starts as an empty array.
        QJsonArray list = tables.value(QLatin1String(table)).toArray();
        list.append(row);
        tables.insert(QLatin1String(table), list);
    }
    // Takes the row by value and returns the completed copy; callers that need the new id, as for
    // an infant's vaccinations, must read it from the result.
    QJsonObject stamped(QJsonObject row, const QDate& day, int minute) {
        row.insert("id", id());
        row.insert("created_at", utc(day, minute));
        row.insert("updated_at", utc(day, minute));
        return row;
    }

    // The teeth of one exam. `healing` 0 draws the untreated mouth; 1 the same mouth after
    // treatment (shallower pockets, far less bleeding); the missing and implant teeth stay.
    QJsonObject mouth(quint32 seed, double healing) {
        // The missing tooth and the implant are the first two draws, made before anything depends
        // on `healing`, so both exams of one seed agree on them. Keep them first.
        QRandomGenerator g(seed);
        const int missing = kLower[g.bounded(2) == 0 ? 2 : 13]; // a lost first molar
        // May name the same tooth as `missing`. The missing test below then wins and the mouth has
        // no implant.
        const int implant = g.bounded(2) == 0 ? 36 : 46;
        QJsonObject teeth;
        // Bleeding and plaque have their own generator, seeded differently for each `healing`
        // value, so their draws don't disturb the stream behind depths and margins.
        QRandomGenerator marks(seed * 7 + quint32(healing * 100));
        for (const int* arch : {kUpper, kLower})
            for (int k = 0; k < 16; ++k) {
                const int t = arch[k];
                QJsonObject tooth;
                // Upper wisdom teeth are absent in each mouth. An absent tooth carries just the
                // `x` flag, and summary() skips it by that flag.
                if (t == missing || t == 18 || t == 28) {
                    tooth.insert("x", 1);
                    teeth.insert(QString::number(t), tooth);
                    continue;
                }
                QJsonArray pd, gm, b, p;
                // The second digit of a tooth number counts from the midline, so 6, 7 and 8 are
                // molars.
                const bool molar = t % 10 >= 6;
                for (int s = 0; s < 6; ++s) {
                    // Six sites per tooth, three on each side: 1 and 4 are the middle ones, while
                    // 0, 2, 3 and 5 face a neighbouring tooth and may be deeper.
                    const bool interproximal = s % 3 != 1;
                    // Gives 2 to 3 at middle sites, 2 to 4 between front teeth and premolars, and
                    // 2 to 6 between molars, so the deep pockets gather at the back.
                    int depth = 2 + g.bounded(2) + (interproximal ? g.bounded(2) : 0) +
                                (molar && interproximal ? g.bounded(3) : 0);
                    int margin = g.bounded(5) == 0 ? -1 - g.bounded(2) : 0;
                    if (healing > 0) {
                        // Deeper pockets gain more: 6 becomes 4, 5 and 4 become 3, and 3 or less
                        // stays. A treated mouth therefore has no site of 6 or more.
                        depth = std::max(1, depth - (depth >= 5 ? 2 : depth >= 4 ? 1 : 0));
                        if (margin == 0 && depth >= 3 && g.bounded(4) == 0) margin = -1;
                    }
                    pd.append(depth);
                    gm.append(margin);
                    // Tests the depth after any reduction. Untreated sites bleed 70 times in 100
                    // from depth 4 and 25 times below it; treated ones 12 times at any depth.
                    const int bleedChance = healing > 0 ? 12 : (depth >= 4 ? 70 : 25);
                    b.append(int(marks.bounded(100)) < bleedChance ? 1 : 0);
                    p.append(int(marks.bounded(100)) < (healing > 0 ? 15 : 45) ? 1 : 0);
                }
                tooth.insert("pd", pd);
                tooth.insert("gm", gm);
                tooth.insert("b", b);
                tooth.insert("p", p);
                tooth.insert("x", 0);
                tooth.insert("i", t == implant ? 1 : 0);
                // The tests short-circuit, so a number is drawn just for molars of the untreated
                // mouth; elsewhere the value is 0.
                tooth.insert("m", molar && healing == 0 && g.bounded(4) == 0 ? 1 : 0);
                // About one molar in three gets 2 before treatment and 1 after; the second entry
                // stays 0.
                tooth.insert("f",
                             QJsonArray{molar && g.bounded(3) == 0 ? (healing > 0 ? 1 : 2) : 0, 0});
                teeth.insert(QString::number(t), tooth);
            }
        return teeth;
    }

    // The figures the chart page reports for `teeth`: means over the sites with a depth,
    // percentages over the examined sites of present teeth.
    static QJsonObject summary(const QJsonObject& teeth) {
        int depths = 0, examined = 0, bleeding = 0, plaque = 0, pd4 = 0, pd6 = 0, present = 0;
        double pdSum = 0, calSum = 0;
        for (auto it = teeth.begin(); it != teeth.end(); ++it) {
            const QJsonObject t = it.value().toObject();
            // Absent teeth have no site arrays and must not count in any figure. Implants do count
            // as present.
            if (t.value("x").toInt() == 1) continue;
            ++present;
            for (int s = 0; s < 6; ++s) {
                // at() beyond the end of an array yields an undefined value, so a short or absent
                // array reads as an unrecorded depth, not as zero.
                const QJsonValue pd = t.value("pd").toArray().at(s);
                const bool b = t.value("b").toArray().at(s).toInt() == 1;
                const bool p = t.value("p").toArray().at(s).toInt() == 1;
                if (pd.isDouble()) {
                    ++depths;
                    pdSum += pd.toDouble();
                    // A receded margin is negative, so subtracting it adds to the attachment loss:
                    // depth 5 with margin -2 counts as 7.
                    calSum += pd.toDouble() - t.value("gm").toArray().at(s).toDouble();
                    // The two counts don't overlap: a site of 6 or more goes to pd6, and pd4 holds
                    // 4 up to but below 6.
                    if (pd.toDouble() >= 6)
                        ++pd6;
                    else if (pd.toDouble() >= 4)
                        ++pd4;
                }
                // A site marked for bleeding or plaque counts as examined even without a depth, so
                // the percentages can have a larger base than the means.
                if (pd.isDouble() || b || p) {
                    ++examined;
                    bleeding += b;
                    plaque += p;
                }
            }
        }
        QJsonObject out{{"pd4", pd4}, {"pd6", pd6}, {"sites", examined}, {"teeth", present}};
        // With nothing measured the means are left out, not sent as 0, which also avoids dividing
        // by zero. Multiplying and dividing by 10 keeps one decimal: 2.84 becomes 2.8.
        if (depths) {
            out.insert("pd", std::round(pdSum / depths * 10) / 10);
            out.insert("cal", std::round(calSum / depths * 10) / 10);
        }
        // Whole percentages: 40 bleeding sites of 150 give 27.
        if (examined) {
            out.insert("bop", std::round(100.0 * bleeding / examined));
            out.insert("plaque", std::round(100.0 * plaque / examined));
        }
        return out;
    }

    void perio(const QJsonObject& patient, int n) {
        // Both exams use this one seed, which is what ties the second to the same missing and
        // implant teeth. `n` sets patients apart.
        const quint32 seed = plan.seed * 97 + quint32(n);
        // Patient 0 is examined 84 and 10 days ago, patient 7 105 and 17 days ago, so the second
        // exam follows the first by at least 74 days.
        const QDate first = plan.today.addDays(-84 - n * 3);
        const QDate second = plan.today.addDays(-10 - n);
        const QJsonObject before = mouth(seed, 0);
        add("cl_perio_charts",
            stamped({{"patient_id", patient.value("id")},
                     {"doctor_id", plan.doctorId},
                     {"kind", "initial"},
                     {"examined_on", ymd(first)},
                     {"teeth", jsonText(before)},
                     {"summary", jsonText(summary(before))},
                     {"notes", QStringLiteral("التهاب دواعم السن، المرحلة الثالثة، الدرجة ب. "
                                              "تقليح وتسوية جذور للأرباع الأربعة.")}},
                    first, plan.dayStarts + 60));
        const QJsonObject after = mouth(seed, 1);
        add("cl_perio_charts",
            stamped({{"patient_id", patient.value("id")},
                     {"doctor_id", plan.doctorId},
                     {"kind", "reevaluation"},
                     {"examined_on", ymd(second)},
                     {"teeth", jsonText(after)},
                     {"summary", jsonText(summary(after))},
                     {"notes", QStringLiteral("تحسن واضح بعد المعالجة. مراجعة كل 3 أشهر.")}},
                    second, plan.dayStarts + 90));
    }

    void pregnancy(const QJsonObject& patient, int weeks, int days, const QString& risks,
                   bool ended) {
        // Works back from the wanted gestational age: 9 weeks and 3 days puts the date 66 days
        // before today.
        const QDate lmp = plan.today.addDays(-(weeks * 7 + days));
        const int gravida = 1 + r.bounded(4);
        // `gravida` includes this pregnancy, hence the -1. One loss is possible from the third on:
        // gravida 3 with a draw of 1 gives para 1 and one abortion, so para, abortions and this
        // pregnancy add up to gravida.
        const int para = gravida - 1 - (gravida > 2 ? r.bounded(2) : 0);
        QJsonObject row{{"patient_id", patient.value("id")},
                        {"lmp", ymd(lmp)},
                        {"edd", ymd(lmp.addDays(280))},
                        {"edd_by", "lmp"},
                        {"gravida", gravida},
                        {"para", std::max(0, para)},
                        {"abortions", gravida - 1 - std::max(0, para)},
                        {"living", std::max(0, para)},
                        {"rh", r.bounded(6) == 0 ? QStringLiteral("−") : QStringLiteral("+")},
                        {"risks", risks},
                        {"status", ended ? "ended" : "active"}};
        if (ended) {
            // Needs a start at least 275 days back to fall in the past; the 40-week entry ends
            // five days ago.
            row.insert("ended_on", ymd(lmp.addDays(275)));
            row.insert("outcome", QStringLiteral("ولادة طبيعية، مولودة بصحة جيدة"));
        }
        // The file is opened 40 days after `lmp`, so a pregnancy younger than that would get a
        // creation date in the future.
        add("cl_pregnancies", stamped(row, lmp.addDays(40), plan.dayStarts + 30));
    }

    // Gives the doses due before `until` (months of age), each a few days after its date,
    // except the ones in `skipped`.
    void vaccinate(const QJsonObject& child, const QDate& birth, int until,
                   const QStringList& skipped = {}) {
        struct D {
            const char* code;
            int months;
        };
        static const D doses[] = {{"bcg", 0},    {"hepb-1", 0},  {"opv-0", 0},  {"dtp-1", 2},
                                  {"ipv-1", 2},  {"hepb-2", 2},  {"dtp-2", 4},  {"ipv-2", 4},
                                  {"dtp-3", 6},  {"hepb-3", 6},  {"opv-1", 6},  {"mmr-1", 12},
                                  {"opv-2", 12}, {"vita-1", 12}, {"dtp-b", 18}, {"opv-b", 18},
                                  {"mmr-2", 18}, {"vita-2", 18}, {"dt", 72},    {"opv-s", 72},
                                  {"td", 132}};
        for (const D& d : doses) {
            // `until` is exclusive: 5 gives the doses of months 0, 2 and 4. A dose left out uses
            // no draws.
            if (d.months >= until || skipped.contains(QLatin1String(d.code))) continue;
            // Finds the first day of the due month and adds the day of birth afterwards, because
            // the due month may be shorter. For a birth on 31 August and a 6-month dose this is 1
            // February, and 30 days more lands in early March instead of on an invalid date.
            const QDate first(birth.year() + (birth.month() - 1 + d.months) / 12,
                              (birth.month() - 1 + d.months) % 12 + 1, 1);
            // Up to five days late, but capped at today, so no dose is recorded as given in the
            // future.
            const QDate given =
                std::min(plan.today, first.addDays(birth.day() - 1 + int(r.bounded(6))));
            add("cl_vaccinations",
                stamped(
                    {{"patient_id", child.value("id")},
                     {"code", d.code},
                     {"given_on", ymd(given)},
                     {"lot", r.bounded(3) == 0 ? QString()
                                               : QStringLiteral("L%1").arg(2300 + r.bounded(600))},
                     {"user_id", plan.doctorId}},
                    given, plan.dayStarts + 45));
        }
    }
};

int ageOf(const QJsonObject& patient, const QDate& today) {
    const QDate birth = QDate::fromString(patient.value("birth_date").toString(), Qt::ISODate);
    // Years of 365 days run slightly ahead of the calendar near a birthday. An unreadable birth
    // date counts as 99, which keeps the patient out of the vaccination branch, where a valid date
    // is needed.
    return birth.isValid() ? birth.daysTo(today) / 365 : 99;
}

} // namespace

QJsonObject careRows(const ClinicPlan& plan, const QJsonArray& stored) {
    Maker m(plan);
    QList<QJsonObject> patients;
    qint64 lastFile = 0;
    for (const QJsonValue& v : stored) {
        patients << v.toObject();
        lastFile = std::max<qint64>(lastFile, v.toObject().value("file_no").toInteger());
    }
    // Stored order is not relied on: sorting makes the limits below fall on the lowest file
    // numbers.
    std::sort(patients.begin(), patients.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("file_no").toInteger() < b.value("file_no").toInteger();
    });

    int perio = 0, pregnancies = 0, children = 0;
    struct Week {
        int weeks, days;
        const char* risks;
        bool ended;
    };
    // The limit of 5 on `pregnancies` below must not exceed the number of entries here, since the
    // counter is the index.
    const Week weeks[] = {{9, 3, "", false},
                          {22, 0, "سكري حملي", false},
                          {31, 5, "ارتفاع ضغط، متابعة أسبوعية", false},
                          {38, 2, "", false},
                          {40, 0, "", true}};
    for (const QJsonObject& p : std::as_const(patients)) {
        const int age = ageOf(p, plan.today);
        const bool female = p.value("gender").toString() == QLatin1String("f");
        // A patient gets one kind of record at most. Women of 25 to 40 reach the pregnancy branch
        // once the eight charts are taken; before that it takes those of 19 to 24.
        if (age >= 25 && perio < 8)
            m.perio(p, perio++);
        else if (female && age >= 19 && age <= 40 && pregnancies < 5) {
            const Week& w = weeks[pregnancies++];
            m.pregnancy(p, w.weeks, w.days, QString::fromUtf8(w.risks), w.ended);
        } else if (age < 13 && children < 6) {
            // age * 12 + 1 includes doses due exactly at the last birthday: at age 6 the limit is
            // 73, so the 72-month doses are given.
            const QDate birth = QDate::fromString(p.value("birth_date").toString(), Qt::ISODate);
            // School-age children miss the school doses now and then; the others are up to date.
            m.vaccinate(p, birth, age * 12 + 1,
                        children % 3 == 0 ? QStringList{"opv-s"} : QStringList{});
            ++children;
        }
    }

    // Infants, whose schedules are under way: one up to date with doses due soon, one behind
    // (an overdue dose), one a few days old.
    struct Infant {
        const char* name;
        const char* gender;
        int days;
        int until;
        QStringList skipped;
    };
    // `until` below the real age leaves doses open: at 140 days, over four months, a limit of 3
    // withholds the 4-month doses, and ipv-1 is skipped as well.
    const Infant infants[] = {
        {"جود سامر الحلبي", "f", 168, 5, {}},
        {"آدم وسيم الخطيب", "m", 140, 3, {"ipv-1"}},
        {"لين باسل درويش", "f", 6, 1, {"opv-0"}},
        {"كرم فادي حداد", "m", 345, 7, {}},
    };
    for (const Infant& in : infants) {
        const QDate birth = plan.today.addDays(-in.days);
        // Elements of a braced list are evaluated left to right, so the phone below sees the
        // number already raised here. After file 40 the infant gets file 41 and phone 0944110041.
        // Keep `file_no` ahead of `phone`.
        QJsonObject child = m.stamped({{"file_no", ++lastFile},
                                       {"name", QString::fromUtf8(in.name)},
                                       {"gender", QLatin1String(in.gender)},
                                       {"birth_date", ymd(birth)},
                                       {"phone", QStringLiteral("0944%1").arg(110000 + lastFile)},
                                       {"address", plan.city},
                                       {"balance", 0}},
                                      birth.addDays(1), plan.dayStarts);
        m.add("cl_patients", child);
        m.vaccinate(child, birth, in.until, in.skipped);
    }
    return {{"tables", m.tables}, {"children", QJsonObject{}}};
}

} // namespace demo
