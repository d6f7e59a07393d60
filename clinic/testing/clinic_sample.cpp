// The sample clinic: patients, services, a day in every status, visits, invoices, payments.
#include "clinic/testing/clinic_sample.h"

#include "clinic/core/repo/clinic.h"
#include "desk/testing/desk_probe.h"

#include <QDateTime>
#include <QTime>

namespace {

// The seeding loop indexes these with % 25 and the family names with % 10, so the list lengths and
// those numbers must change together.
const char* const kFirst[] = {"محمد", "أحمد", "خالد", "سامر", "ريم",  "ليلى", "نور",
                              "يوسف", "هبة",  "عمر",  "سلمى", "رامي", "دانة", "فادي",
                              "لين",  "مازن", "جود",  "كريم", "ميس",  "زياد", "تالا",
                              "بشار", "روان", "حسان", "سارة"};
const char* const kLast[] = {"الحلبي", "الخطيب", "العلي", "منصور", "حداد",
                             "الشامي", "قباني",  "السيد", "درويش", "النجار"};

// The sample's visits are a doctor's work, and the repository lets only a doctor do it: the
// sample is seeded signed in as a doctor of the workspace (one joins the member list when it
// has none), and the member who was signed in before is signed in again afterwards.
class SignedInAsDoctor final {
public:
    // Members, user and stage are copied before anything changes, since the destructor puts back
    // exactly these copies. When a doctor is already signed in, nothing is touched and nothing is
    // restored.
    explicit SignedInAsDoctor(Desk& desk)
        : m_desk(desk), m_members(desk.members()), m_user(desk.user()), m_stage(desk.stage()) {
        if (desk.isDoctor()) {
            m_changed = false;
            return;
        }
        const QJsonObject doctor{
            {"id", "sample-doctor"}, {"name", "د. العينة"}, {"role", "manager"}};
        // The doctor joins a temporary list, so `m_members` stays the list to restore. The
        // workspace gets its member before that member is signed in.
        DeskProbe::workspace(desk, desk.workspace(), m_members + QList<QJsonObject>{doctor});
        DeskProbe::stage(desk, Stage::ready, doctor);
    }
    // Runs on an exception from the seeding too, so the earlier member is signed in again even
    // after a half-made sample.
    ~SignedInAsDoctor() {
        if (!m_changed) return;
        DeskProbe::workspace(m_desk, m_desk.workspace(), m_members);
        DeskProbe::stage(m_desk, m_stage, m_user);
    }
    Q_DISABLE_COPY_MOVE(SignedInAsDoctor)

private:
    Desk& m_desk;
    QList<QJsonObject> m_members;
    std::optional<QJsonObject> m_user;
    Stage m_stage;
    bool m_changed = true;
};

} // namespace

ClinicSample seedClinicSample(Clinic& clinic, QDate day) {
    if (!day.isValid()) day = QDate::currentDate();
    // Has to stay a named local: its lifetime keeps the doctor signed in until the function
    // returns, while a temporary would sign out again on this very line.
    const SignedInAsDoctor doctor(clinic.desk());
    ClinicSample s;
    const struct {
        const char* name;
        double price;
        int minutes;
        const char* kind;
    } services[] = {{"معاينة", 25000, 20, "consultation"},
                    {"مراجعة", 10000, 15, "followup"},
                    {"حشوة تجميلية", 60000, 40, "procedure"},
                    {"تنظيف وتلميع", 40000, 30, "procedure"},
                    {"تحليل دم شامل", 30000, 0, "lab"}};
    // Ids are appended in the order of the table above, which is what the `service` numbers of the
    // plan below refer to. A length of 0 minutes is stored as null, as for the blood test.
    for (const auto& sv : services)
        s.services << clinic.saveService(
            {{"name", QString::fromUtf8(sv.name)},
             {"price", sv.price},
             {"minutes", sv.minutes ? QVariant(sv.minutes) : QVariant()},
             {"kind", QString::fromLatin1(sv.kind)},
             {"is_active", true}});
    // Patients i and i + 25 share a first name, but their family names lie five places apart, so
    // all 50 full names differ: 0 takes family name 0, and 25 takes (25 * 7) % 10 = 5.
    for (int i = 0; i < 50; ++i) {
        const QString name = QString::fromUtf8(kFirst[i % 25]) + QLatin1Char(' ') +
                             QString::fromUtf8(kLast[(i * 7) % 10]);
        // The values follow from i alone, so each run gives the same patients. For i = 7 the birth
        // date is 1950 + 91 % 70 = 1971, month 8, day 17: "1971-08-17". Months stay within 1 to 9
        // and days within 10 to 19, so the fixed digits in the pattern always make a real date.
        // For i = 1 the phone is "0931007919".
        Row p{{"name", name},
              {"phone", QStringLiteral("09%1").arg(31000000 + i * 7919, 8, 10, QLatin1Char('0'))},
              {"birth_date",
               QStringLiteral("%1-0%2-1%3").arg(1950 + (i * 13) % 70).arg(1 + i % 9).arg(i % 10)},
              {"gender", i % 3 == 0 ? QStringLiteral("f") : QStringLiteral("m")}};
        // Only patient 0 has an allergy, a condition and a medication together, because 9, 6 and 8
        // first meet again at 72.
        if (i % 9 == 0) p.insert("allergies", QStringLiteral("البنسلين"));
        if (i % 6 == 0) p.insert("conditions", QStringLiteral("سكري"));
        if (i % 8 == 0) p.insert("medications", QStringLiteral("ميتفورمين 500"));
        s.patients << clinic.savePatient(p);
    }
    // These three are kept out of the other visits and charges, so the amounts at the end decide
    // their balances; patient 0 has just a booking at 13:20.
    s.owing = s.patients.at(0);
    s.settled = s.patients.at(1);
    s.inCredit = s.patients.at(2);

    // The day: every status, two overlapping bookings at 12:00 and 12:10.
    const struct {
        // Index into `s.patients`, as `service` is into `s.services`.
        int patient;
        int hour, minute;
        int service; // -1 for none
        const char* status;
    } plan[] = {{3, 10, 0, 0, "done"},      {4, 10, 20, 1, "done"},    {5, 10, 40, 2, "no_show"},
                {6, 11, 0, 0, "cancelled"}, {7, 11, 20, 3, "in_room"}, {8, 11, 40, 0, "arrived"},
                {9, 12, 0, 1, "arrived"},   {10, 12, 10, 0, "booked"}, {11, 12, 40, 2, "booked"},
                {0, 13, 20, 0, "booked"},   {12, 14, 0, -1, "booked"}, {13, 15, 0, 4, "booked"},
                {14, 16, 30, 1, "booked"},  {15, 17, 20, 0, "arrived"}};
    for (const auto& a : plan) {
        const QDateTime at(day, QTime(a.hour, a.minute));
        const QString id = clinic.book(s.patients.at(a.patient), at, {},
                                       a.service < 0 ? QString() : s.services.at(a.service));
        const QString status = QString::fromLatin1(a.status);
        // Each status is reached through the repository's own steps: "done" goes through arrive,
        // startVisit, saveVisit and finishVisit, "in_room" stops before finishVisit, and "arrived"
        // stops after arrive. A "booked" row needs nothing after `book`.
        if (status == QLatin1String("arrived") || status == QLatin1String("in_room") ||
            status == QLatin1String("done"))
            clinic.arrive(id);
        if (status == QLatin1String("in_room") || status == QLatin1String("done")) {
            const QString visit = clinic.startVisit(s.patients.at(a.patient), id);
            clinic.saveVisit(visit, {{"complaint", QStringLiteral("ألم في الضرس")},
                                     {"diagnosis", QStringLiteral("نخر عميق")}});
            if (status == QLatin1String("done")) clinic.finishVisit(visit);
        } else if (status != QLatin1String("booked") && status != QLatin1String("arrived")) {
            // Reached by "cancelled" and "no_show" alone, which are set straight on the booking.
            clinic.setStatus(id, status);
        }
        s.appointments << id;
    }
    // Tomorrow's bookings for the reminders.
    for (int i = 16; i < 20; ++i)
        clinic.book(s.patients.at(i), QDateTime(day.addDays(1), QTime(10 + i - 16, 0)));

    // Balances: owed, settled, in credit.
    const auto line = [](const QString& name, double qty, double price) {
        return Row{{"name", name}, {"qty", qty}, {"price", price}};
    };
    // 25000 + 2 * 60000 = 145000 charged and 50000 paid, which leaves 95000 owed.
    clinic.charge(
        s.owing,
        {line(QStringLiteral("معاينة"), 1, 25000), line(QStringLiteral("حشوة تجميلية"), 2, 60000)},
        QStringLiteral("cash"), 50000.0);
    // No paid amount is given, unlike the explicit 0.0 of the next charge; this is the account
    // that ends settled.
    clinic.charge(s.settled, {line(QStringLiteral("تنظيف وتلميع"), 1, 40000)},
                  QStringLiteral("cash"), std::nullopt);
    clinic.charge(s.inCredit, {line(QStringLiteral("مراجعة"), 1, 10000)}, QStringLiteral("cash"),
                  0.0);
    // 10000 was charged with nothing paid, so 30000 now leaves 20000 in the patient's favour.
    clinic.payment(s.inCredit, 30000, QStringLiteral("cash"));
    return s;
}
