// The demo clinic's rows. Names, phones, services, statuses and amounts are drawn from a
// seeded generator so the same plan makes the same clinic; row ids are fresh ULIDs.
#include "demo_clinic.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace demo {

// Generates a clinic's rows from a plan, either whole (clinicRows: services, patients, then the
// days from a week back to a week ahead) or for one day with existing patients and services
// (dayRows). Both drive a Builder: day() chooses times and statuses, appointment() writes the
// booking and the visit, invoice and payment that follow from its status, and body() assembles the
// result and must come last. The draws share one generator in call order, so a new draw changes
// what comes after it, while ids take their tail from the system generator.
QString ulid(qint64 ms) {
    // The 32 symbols stand in ascending character order, so ids compare as text in the order of
    // their times.
    static const char alphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
    QString out(26, QLatin1Char('0'));
    // Writes the time from its lowest five bits backwards into the first ten places, most
    // significant symbol first.
    for (int i = 9; i >= 0; --i) {
        out[i] = QLatin1Char(alphabet[ms & 31]);
        ms >>= 5;
    }
    // Sixteen random symbols keep ids apart when two runs use the same millisecond.
    QRandomGenerator* sys = QRandomGenerator::system();
    for (int i = 10; i < 26; ++i)
        out[i] = QLatin1Char(alphabet[sys->bounded(32)]);
    return out;
}

// Fixed-width UTC text, so comparing two strings compares the times.
QString utc(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

const char* const kMaleNames[] = {
    "محمد",  "أحمد", "علي",  "حسن",  "خالد", "عمر",  "يوسف", "إبراهيم", "سامر", "مازن",
    "باسل",  "رامي", "طارق", "وسيم", "فادي", "هيثم", "ماهر", "نزار",    "غسان", "جورج",
    "إلياس", "كريم", "زياد", "أنس",  "معاذ", "حمزة", "بشار", "عماد",    "وائل", "ياسر"};
const char* const kFemaleNames[] = {
    "فاطمة", "مريم",  "سارة", "ليلى", "رنا",  "هبة",  "ديما",  "لمى",  "نور",  "ريم",
    "سلمى",  "رغد",   "آلاء", "هالة", "سوسن", "منى",  "جمانة", "تالا", "يارا", "لانا",
    "دعاء",  "إيمان", "رهف",  "سهى",  "غادة", "وفاء", "نسرين", "روان", "شذى",  "ميس"};
const char* const kFamilies[] = {"الحلبي", "الخطيب", "العلي",   "درويش",  "الأحمد",  "الشامي",
                                 "المصري", "حداد",   "نجار",    "الحسن",  "السيد",   "قباني",
                                 "الزعبي", "العمر",  "الإدلبي", "الحمصي", "الدمشقي", "شحادة",
                                 "عثمان",  "خليل",   "سليمان",  "النوري", "الرفاعي", "القاسم",
                                 "مراد",   "حمدان",  "عيسى",    "الخوري", "البيطار", "الجابي"};
const char* const kAreas[] = {"المزة",     "الميدان", "ركن الدين", "باب توما", "كفرسوسة",
                              "المهاجرين", "الشعلان", "القصاع",    "برزة",     "دمر"};
const char* const kAllergies[] = {"البنسلين", "الأسبرين", "اللاتكس", "السلفا", "المخدر الموضعي"};
const char* const kConditions[] = {"سكري", "ارتفاع ضغط", "ربو", "قصور درق", "أمراض قلب"};
const char* const kMedications[] = {"ميتفورمين 500 ملغ", "أملوديبين 5 ملغ", "ليفوثيروكسين 50",
                                    "سالبوتامول بخاخ", "أسبرين 81 ملغ"};
const char* const kBloodTypes[] = {"A+", "A-", "B+", "B-", "AB+", "O+", "O-"};

// `minutes` of 0 and an empty `code` are left out of the service row. `kind` also steers the
// generator: "lab" is kept from booking and can have a quantity of 2.
struct ServiceDef {
    const char* name;
    const char* kind;
    int price;
    int minutes;
    const char* code;
};

const ServiceDef kDentalServices[] = {
    {"كشف وتشخيص", "consultation", 25000, 20, ""},
    {"مراجعة", "followup", 10000, 20, ""},
    {"تنظيف وتلميع", "procedure", 75000, 40, "scaling"},
    {"حشوة تجميلية", "procedure", 120000, 40, "filling"},
    {"معالجة لبية (سحب عصب)", "procedure", 250000, 60, "rct"},
    {"قلع بسيط", "procedure", 60000, 20, "extraction"},
    {"قلع جراحي", "procedure", 150000, 40, "surgical_extraction"},
    {"تاج خزفي", "procedure", 400000, 40, "crown"},
    {"تبييض الأسنان", "procedure", 300000, 60, "whitening"},
    {"صورة شعاعية ذروية", "lab", 15000, 0, "xray"},
};
const ServiceDef kFamilyServices[] = {
    {"معاينة", "consultation", 30000, 15, ""}, {"مراجعة", "followup", 10000, 15, ""},
    {"تخطيط قلب", "procedure", 40000, 15, ""}, {"تحليل سكر الدم", "lab", 8000, 0, ""},
    {"تحليل دم شامل", "lab", 35000, 0, ""},    {"حقنة عضلية", "procedure", 5000, 15, ""},
    {"تضميد جرح", "procedure", 15000, 15, ""}, {"قياس ضغط ومتابعة", "followup", 5000, 15, ""},
    {"إيكو بطن", "procedure", 60000, 30, ""},
};

const char* const kDentalComplaints[] = {"ألم في الضرس السفلي", "نزف لثة",       "حساسية من البارد",
                                         "كسر في السن الأمامي", "رغبة بالتنظيف", "تورم في الفك"};
const char* const kDentalDiagnoses[] = {"نخر عميق",    "التهاب لثة", "التهاب لب غير عكوس",
                                        "قلح وتصبغات", "كسر تاجي",   "خراج ذروي"};
const char* const kFamilyComplaints[] = {"حرارة وسعال", "صداع متكرر",   "ألم في البطن",
                                         "دوخة وتعب",   "ألم في الحلق", "ضيق نفس خفيف"};
const char* const kFamilyDiagnoses[] = {"التهاب بلعوم", "نزلة وافدة", "التهاب معدة",
                                        "ارتفاع ضغط",   "فقر دم",     "التهاب قصبات"};

// Takes the list length from the array type and costs one draw. Changing a list's length changes
// the picks that a seed gives.
template <typename T, size_t N> const T& pick(QRandomGenerator& r, const T (&list)[N]) {
    return list[r.bounded(int(N))];
}

QString utf(const char* s) {
    return QString::fromUtf8(s);
}

// `minutes` counts from local midnight and must stay below 1440, because QTime::addSecs wraps
// within the day. Later times are derived with QDateTime::addSecs, which does cross midnight.
QDateTime local(const QDate& day, int minutes) {
    return QDateTime(day, QTime(0, 0).addSecs(minutes * 60), QTimeZone::systemTimeZone());
}

// Everything one generator run adds, and where the numbers stand.
struct Builder {
    // A reference: the plan must outlive the Builder.
    const ClinicPlan& plan;
    QRandomGenerator r;
    QJsonObject tables;
    // Kept apart from `tables` because body() sends the lines under "children", not as a table of
    // their own.
    QJsonArray invoiceLines;
    // Next number to give out. It advances just when an invoice is written, so numbers have no
    // gaps within a run.
    qint64 invoiceNo = 1;
    qint64 idClock;
    // When each patient's last finished visit started, written into the patient's row as
    // finishing a visit does on a workstation.
    QHash<QString, QDateTime> lastVisit;

    // Ids start 30 days before now and advance one millisecond each, so they sort in the order
    // rows were made, whatever dates the rows carry.
    explicit Builder(const ClinicPlan& p, quint32 seed)
        : plan(p), r(seed), idClock(p.now.toMSecsSinceEpoch() - 30LL * 24 * 3600 * 1000) {}

    QString id() { return ulid(idClock++); }
    void add(const char* table, const QJsonObject& row) {
        // value() hands back a copy, so the extended list must be inserted again.
        QJsonArray list = tables.value(QLatin1String(table)).toArray();
        list.append(row);
        tables.insert(QLatin1String(table), list);
    }
    // Works on copies and leaves the Builder unchanged. Last visits are merged here because they
    // are known only after the days have been generated.
    QJsonObject body() const {
        QJsonObject all = tables;
        QJsonArray patients = all.value(QStringLiteral("cl_patients")).toArray();
        // `auto` is a reference proxy into the array here, so assigning to `p` writes the row
        // back; with QJsonValue as the type the change would be lost.
        for (auto p : patients) {
            QJsonObject row = p.toObject();
            const auto last = lastVisit.constFind(row.value(QStringLiteral("id")).toString());
            if (last == lastVisit.constEnd()) continue;
            row.insert(QStringLiteral("last_visit_at"), utc(*last));
            p = row;
        }
        // Without patient rows in this run, as from dayRows, no patient table is added.
        if (!patients.isEmpty()) all.insert(QStringLiteral("cl_patients"), patients);
        QJsonObject children;
        if (!invoiceLines.isEmpty())
            children.insert(QStringLiteral("cl_invoice_lines"), invoiceLines);
        return {{"tables", all}, {"children", children}};
    }

    // The row is returned, not added; clinicRows stores the list itself.
    QJsonObject patient(qint64 fileNo) {
        const bool female = r.bounded(2) == 1;
        const QString first = utf(female ? pick(r, kFemaleNames) : pick(r, kMaleNames));
        const QString name = first + QLatin1Char(' ') + utf(pick(r, kMaleNames)) +
                             QLatin1Char(' ') + utf(pick(r, kFamilies));
        const int age = 3 + r.bounded(75);
        // Going back `age` years and then up to 364 days leaves the patient at `age` completed
        // years, here 3 to 77.
        const QDate birth = plan.today.addYears(-age).addDays(-r.bounded(365));
        // Ten digits: 09, one digit from 3 to 9, then seven more. They are drawn even for the one
        // patient in ten stored without a phone.
        QString phone = QStringLiteral("09") + QString::number(3 + r.bounded(7));
        for (int i = 0; i < 7; ++i)
            phone += QString::number(r.bounded(10));
        // Files are opened 30 to 729 days ago at 10:00. That is later than the birth of the
        // youngest patient, aged 3, and earlier than the oldest booking, at most 13 days back.
        const QDateTime created = local(plan.today.addDays(-30 - r.bounded(700)), 600);
        QJsonObject row{{"id", id()},
                        {"file_no", fileNo},
                        {"name", name},
                        {"phone", r.bounded(10) == 0 ? QString() : phone},
                        {"gender", female ? "f" : "m"},
                        {"birth_date", birth.toString(Qt::ISODate)},
                        {"address", plan.city + QStringLiteral("، ") + utf(pick(r, kAreas))},
                        {"balance", 0},
                        {"created_at", utc(created)},
                        {"updated_at", utc(created)}};
        if (r.bounded(3) == 0) row.insert("blood_type", utf(pick(r, kBloodTypes)));
        if (r.bounded(9) == 0) row.insert("allergies", utf(pick(r, kAllergies)));
        if (age > 35 && r.bounded(4) == 0) {
            row.insert("conditions", utf(pick(r, kConditions)));
            row.insert("medications", utf(pick(r, kMedications)));
        }
        return row;
    }

    // One appointment with what followed it: a visit when the patient was seen, an invoice
    // for most visits, a later payment for some unpaid ones.
    void appointment(const QJsonObject& patient, const QJsonObject& service, const QDate& day,
                     int startMinute, const QString& status, int queueNo) {
        // A service without `minutes` reads as 0 and takes the slot length; nothing is shorter
        // than five minutes.
        const int minutes =
            std::max(5, service.value("minutes").toInt() >= 1 ? service.value("minutes").toInt()
                                                              : plan.slotMinutes);
        const QDateTime start = local(day, startMinute);
        const QDateTime booked = start.addDays(-1 - r.bounded(6));
        const QString apptId = id();
        QJsonObject a{{"id", apptId},
                      {"patient_id", patient.value("id")},
                      {"service_id", service.value("id")},
                      {"starts_at", utc(start)},
                      {"ends_at", utc(start.addSecs(minutes * 60))},
                      {"status", status},
                      {"source", r.bounded(6) == 0 ? "walk_in" : "phone"},
                      {"user_id", plan.receptionId},
                      {"created_at", utc(booked)},
                      {"updated_at", utc(booked)}};
        // A patient who has only arrived has no visit yet, so such an appointment ends below with
        // its own row.
        const bool seen = status == QLatin1String("done") || status == QLatin1String("in_room");
        // 0 means not in the queue, and then neither a number nor an arrival time is written.
        // Arrival is 5 to 24 minutes before the start.
        if (queueNo > 0) {
            a.insert("queue_no", queueNo);
            a.insert("arrived_at", utc(start.addSecs(-60 * (5 + r.bounded(20)))));
        }
        if (r.bounded(5) == 0) a.insert("notes", QStringLiteral("يفضل الاتصال قبل الموعد"));
        add("cl_appointments", a);
        if (!seen) return;

        const QString visitId = id();
        const bool dental = plan.dental;
        const QDateTime started = start.addSecs(60 * r.bounded(10));
        QJsonObject v{
            {"id", visitId},
            {"patient_id", patient.value("id")},
            {"appointment_id", apptId},
            {"doctor_id", plan.doctorId},
            {"status", status == QLatin1String("done") ? "done" : "open"},
            {"started_at", utc(started)},
            {"complaint", utf(dental ? pick(r, kDentalComplaints) : pick(r, kFamilyComplaints))},
            {"created_at", utc(start)},
            {"updated_at", utc(start)}};
        if (status == QLatin1String("done")) {
            v.insert("finished_at", utc(start.addSecs(60 * minutes)));
            // operator[] creates an invalid time for a patient's first visit, hence the isValid()
            // test. Keeping the later of the two makes the result independent of the order of
            // visits. A visit still open doesn't count.
            QDateTime& last = lastVisit[patient.value("id").toString()];
            if (!last.isValid() || last < started) last = started;
            v.insert("diagnosis",
                     utf(dental ? pick(r, kDentalDiagnoses) : pick(r, kFamilyDiagnoses)));
        }
        if (!dental) {
            // The ranges can't cross: systolic is 105 to 149, diastolic 65 to 89. Temperature runs
            // from 36.5 to 38.4 with one decimal.
            QJsonObject vitals{{"bp_sys", QString::number(105 + r.bounded(45))},
                               {"bp_dia", QString::number(65 + r.bounded(25))},
                               {"pulse", QString::number(62 + r.bounded(30))},
                               {"temp", QString::number(36.5 + r.bounded(20) / 10.0, 'f', 1)}};
            // Stored as JSON text, as workstations keep it.
            v.insert("vitals",
                     QString::fromUtf8(QJsonDocument(vitals).toJson(QJsonDocument::Compact)));
        }
        add("cl_visits", v);
        // An open visit has no invoice, nor does about one finished visit in eight.
        if (status != QLatin1String("done") || r.bounded(8) == 0) return;

        // day() gets lab services only when dayRows finds nothing else to book, so the quantity is
        // normally 1.
        const int qty =
            service.value("kind").toString() == QLatin1String("lab") ? 1 + r.bounded(2) : 1;
        const double price = service.value("price").toDouble();
        const double subtotal = qty * price;
        // One invoice in six has 10% off: 75000 gives a discount of 7500 and a total of 67500.
        const double discount = r.bounded(6) == 0 ? std::round(subtotal * 0.1) : 0;
        const double total = subtotal - discount;
        // Most pay in full; some pay part or nothing and settle later.
        const int way = r.bounded(10);
        // Of ten, seven pay in full, two pay half and one pays nothing. Half of 67500 is 33750.
        const double paid = way < 7 ? total : way < 9 ? std::round(total / 2) : 0;
        const QString invoiceId = id();
        const QDateTime issued = start.addSecs(60 * (minutes + 2));
        add("cl_invoices", QJsonObject{{"id", invoiceId},
                                       {"number", invoiceNo++},
                                       {"patient_id", patient.value("id")},
                                       {"visit_id", visitId},
                                       {"appointment_id", apptId},
                                       {"subtotal", subtotal},
                                       {"discount", discount},
                                       {"total", total},
                                       {"paid", paid},
                                       {"method", r.bounded(4) == 0 ? "sham_cash" : "cash"},
                                       {"currency", "SYP"},
                                       {"user_id", plan.receptionId},
                                       {"issued_at", utc(issued)},
                                       {"created_at", utc(issued)},
                                       {"updated_at", utc(issued)}});
        // The line keeps the amount before discount, so it matches the invoice's `subtotal`, not
        // its `total`.
        invoiceLines.append(QJsonObject{{"id", id()},
                                        {"invoice_id", invoiceId},
                                        {"service_id", service.value("id")},
                                        {"name", service.value("name")},
                                        {"qty", qty},
                                        {"price", price},
                                        {"total", subtotal}});
        // Half of the underpaid invoices of past days are settled. The day must be before today so
        // that a payment at least one day later, capped at today, still follows the visit.
        if (paid < total && day < plan.today && r.bounded(2) == 0) {
            const QDate on = std::min(plan.today, day.addDays(1 + r.bounded(5)));
            const QDateTime at = local(on, plan.dayStarts + 30);
            // Pays exactly the rest, 33750 in the example above. The invoice's `paid` keeps the
            // amount paid at issue, and the payment refers to the patient, not to the invoice.
            add("cl_payments", QJsonObject{{"id", id()},
                                           {"patient_id", patient.value("id")},
                                           {"amount", total - paid},
                                           {"method", "cash"},
                                           {"currency", "SYP"},
                                           {"paid_on", on.toString(Qt::ISODate)},
                                           {"note", QStringLiteral("تسديد الباقي")},
                                           {"user_id", plan.receptionId},
                                           {"created_at", utc(at)},
                                           {"updated_at", utc(at)}});
        }
    }

    // A working day's appointments on the slot grid: statuses follow the time of day for
    // today, the past is seen or missed, the future is booked.
    void day(const QDate& d, const QJsonArray& patients, const QJsonArray& services) {
        // Fridays are closed, except today: the demo always shows a working day.
        const bool closed = d.dayOfWeek() == Qt::Friday && d != plan.today;
        if (closed || patients.isEmpty() || services.isEmpty()) return;
        const int slot = std::max(5, plan.slotMinutes);
        const int slots = std::max(1, (plan.dayEnds - plan.dayStarts) / slot);
        // Wants 8 to 14 appointments, but no more than there are slots: the loop below looks for
        // distinct slots and would not end otherwise.
        const int wanted = std::min(slots, 8 + r.bounded(7));
        QList<int> chosen;
        while (chosen.size() < wanted) {
            const int s = r.bounded(slots);
            if (!chosen.contains(s)) chosen << s;
        }
        // Two patients sometimes share a time (a walk-in beside a booking).
        if (r.bounded(2) == 0) chosen << chosen.first();
        // Appointments are then written by start time, which makes queue numbers and invoice
        // numbers rise through the day.
        std::sort(chosen.begin(), chosen.end());
        const int nowMinute = plan.now.time().hour() * 60 + plan.now.time().minute();
        QList<QString> statuses;
        for (const int s : std::as_const(chosen)) {
            const int start = plan.dayStarts + s * slot;
            // Drawn for each appointment whichever branch uses it, so the time of day doesn't
            // change the number of draws here.
            const int roll = r.bounded(20);
            // A slot of today counts as past once it ended 30 minutes ago. At 12:00 with 20-minute
            // slots, starts up to 11:10 are past, starts up to 12:20 have arrived and later ones
            // are booked. Of 20 past ones, 15 are done, 3 missed and 2 cancelled on average.
            if (d < plan.today || (d == plan.today && start + slot <= nowMinute - 30))
                statuses << (roll < 15 ? "done" : roll < 18 ? "no_show" : "cancelled");
            else if (d == plan.today && start <= nowMinute + slot)
                statuses << (roll < 2 ? "cancelled" : "arrived");
            else
                statuses << (roll < 2 ? "cancelled" : "booked");
        }
        // Today always shows the whole queue, whatever the hour: one patient in the room
        // and two waiting, taken from the first bookings (or, after hours, the last visits).
        if (d == plan.today) {
            const auto promote = [&statuses](const char* to, qsizetype at) {
                statuses[at] = QString::fromLatin1(to);
            };
            const auto count = [&statuses](const char* s) {
                return statuses.count(QString::fromLatin1(s));
            };
            // Someone already waiting is the first choice for the room; the loop below fills what
            // is still lacking.
            for (qsizetype k = 0; k < statuses.size() && count("in_room") == 0; ++k)
                if (statuses.at(k) == QLatin1String("arrived")) promote("in_room", k);
            // Each pass fills at most one place. Before opening, with all booked, the first
            // booking goes into the room and the next two wait. After hours the last done visit is
            // reopened and the two done before it wait. With neither kind left, the place stays
            // empty.
            for (const char* want : {"in_room", "arrived", "arrived"}) {
                const qsizetype have = count(want);
                if ((qstrcmp(want, "in_room") == 0 && have >= 1) || have >= 2) continue;
                qsizetype at = statuses.indexOf(QStringLiteral("booked"));
                if (at < 0) at = statuses.lastIndexOf(QStringLiteral("done"));
                if (at >= 0) promote(want, at);
            }
        }
        // Numbers start at 1 each day and count just those who came; the increment sits in the
        // conditional, so cancelled, missed and booked ones leave no gap.
        int queue = 0;
        for (qsizetype k = 0; k < chosen.size(); ++k) {
            const int start = plan.dayStarts + chosen.at(k) * slot;
            const QJsonObject patient = patients.at(r.bounded(int(patients.size()))).toObject();
            const QJsonObject service = services.at(r.bounded(int(services.size()))).toObject();
            const QString& status = statuses.at(k);
            const bool queued = status == QLatin1String("done") ||
                                status == QLatin1String("in_room") ||
                                status == QLatin1String("arrived");
            appointment(patient, service, d, start, status, queued ? ++queue : 0);
        }
    }
};

// Uses ids but no draws from b.r, so patients come out the same for a seed whatever the service
// list. The rows are returned, and the caller adds them to the tables.
QJsonArray servicesOf(Builder& b) {
    QJsonArray out;
    int sort = 0;
    // Generic because the two lists differ in length and so are different array types.
    const auto addAll = [&](const auto& defs) {
        for (const ServiceDef& s : defs) {
            QJsonObject row{{"id", b.id()},
                            {"name", utf(s.name)},
                            {"kind", QString::fromLatin1(s.kind)},
                            {"price", s.price},
                            {"is_active", 1},
                            {"sort", sort++},
                            {"created_at", utc(local(b.plan.today.addYears(-1), 600))},
                            {"updated_at", utc(local(b.plan.today.addYears(-1), 600))}};
            if (s.minutes > 0) row.insert("minutes", s.minutes);
            if (*s.code) row.insert("code", QString::fromLatin1(s.code));
            out.append(row);
        }
    };
    if (b.plan.dental)
        addAll(kDentalServices);
    else
        addAll(kFamilyServices);
    return out;
}

} // namespace

// Patients are drawn before the days, since day() picks from the finished list.
QJsonObject clinicRows(const ClinicPlan& plan) {
    Builder b(plan, plan.seed);
    const QJsonArray services = servicesOf(b);
    b.tables.insert("cl_services", services);
    QJsonArray patients;
    // File numbers run from 1 without gaps.
    for (int k = 1; k <= plan.patients; ++k)
        patients.append(b.patient(k));
    b.tables.insert("cl_patients", patients);
    // Bookable services: everything but the stand-alone lab tests.
    QJsonArray bookable;
    for (const QJsonValue& s : services)
        if (s.toObject().value("kind").toString() != QLatin1String("lab")) bookable.append(s);
    // Ascending, so invoice numbers rise with the date. Of these 15 days two are closed Fridays,
    // even when today is a Friday, as today itself stays open.
    for (int offset = -7; offset <= 7; ++offset)
        b.day(plan.today.addDays(offset), patients, bookable);
    return b.body();
}

QJsonObject dayRows(const ClinicPlan& plan, const QDate& day, const QJsonArray& patients,
                    const QJsonArray& services, qint64 firstInvoiceNumber) {
    // Mixing in the day number gives each date its own stream, and the same date and lists draw
    // the same values again. Ids are new each time, so a second call makes additional rows, not
    // replacements.
    Builder b(plan, plan.seed ^ quint32(day.toJulianDay()));
    // Must be set before day() runs. Numbering goes on from the caller's value, which has to be
    // above the numbers in use.
    b.invoiceNo = firstInvoiceNumber;
    QJsonArray bookable;
    for (const QJsonValue& s : services)
        if (s.toObject().value("kind").toString() != QLatin1String("lab")) bookable.append(s);
    // With nothing but lab services the whole list is used, so the day isn't left empty. If that
    // list or the patients are empty, no appointments are made.
    b.day(day, patients, bookable.isEmpty() ? services : bookable);
    return b.body();
}

} // namespace demo
