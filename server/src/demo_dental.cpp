// The demo's dental charts, drawn from the plan's seed so a plan gives the same charts.
#include "demo_dental.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>

namespace demo {

namespace {

// Builds one push body of dental items, treatment plans, invoices and any missing services from
// the stored rows of a demo clinic. dentalRows first fills a Builder with the services, then ranks
// the patients and hands each chosen one to rich or light. Those two write through add, openPlan
// and bill, which append to the Builder's arrays until dentalRows wraps them up. Prices and
// service ids are looked up while items are written, so the services must be loaded first, and
// bill can only charge items already appended. All ids come from one clock and all draws from one
// generator, so changing the order of calls changes the charts that follow.
QDateTime fromUtc(const QString& text) {
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Parsing gives local time; setting the zone keeps the clock digits and reads them as UTC,
    // where a conversion would shift them by the host's offset.
    t.setTimeZone(QTimeZone::utc());
    return t;
}

// Numbers become text, while a missing key, a null or any other type becomes an empty string, so
// callers need only one isEmpty() test.
QString str(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}

// The services a dental chart prices that the clinic's list lacks.
struct Extra {
    const char* code;
    // UTF-16 text ending in a zero, which is what QString::fromUtf16 expects in dentalRows.
    const char16_t* name;
    int price;
    int minutes;
};
// An entry is used only when the clinic has no service with that code. The codes must match those
// written in Work entries, since add finds price and service id by code.
const Extra kExtras[] = {
    {"implant", u"زراعة سن", 1500000, 90},
    {"ortho", u"تقويم ثابت معدني", 2500000, 60},
    {"ortho_ceramic", u"تقويم ثابت خزفي", 3500000, 60},
    {"sealant", u"حشوة وقائية", 40000, 20},
    {"pulpotomy", u"بتر لب", 90000, 30},
    {"veneer", u"قشرة تجميلية", 350000, 40},
    {"bridge", u"جسر (للوحدة)", 400000, 40},
    {"retainer", u"مثبّت بعد التقويم", 300000, 30},
};

// One entry as the chart's tools make it.
struct Work {
    const char* code;
    // "existing", "planned" or "done". add ignores it for findings, which it stores as "existing"
    // whatever is written here.
    const char* status;
    // Two-digit tooth numbers, quadrant first: 11 to 48 are permanent teeth, 51 to 85 primary
    // ones. Left empty for whole-mouth codes, where add puts tooth 0 instead.
    QList<int> teeth;
    // Stored only for caries, fillings and sealants. Must not be null, because add reads its first
    // character to see whether it is empty.
    const char* faces = "";
    // "upper" or "lower" for work on one jaw; title turns it into the place named on the invoice
    // line. Like faces, it must not be null.
    const char* jaw = "";
};

struct Builder {
    // A reference, so the plan has to outlive the Builder.
    const ClinicPlan& plan;
    // Each draw moves this generator on, so an extra draw for one patient alters the charts of
    // those after.
    QRandomGenerator r;
    QHash<QString, QJsonObject> services; // code → service row
    QJsonArray newServices;
    QJsonArray items, plans, invoices, lines;
    // The number the next invoice takes; the constructor replaces the default with the first free
    // one.
    qint64 invoiceNo = 1;
    // Milliseconds given to ulid, starting 20 days before the plan's present moment. It moves one
    // step per id, so no two ids share a millisecond and later rows get ids that sort later.
    qint64 clock;

    // The generator's seed is worked out in unsigned 32-bit arithmetic, so a large plan seed wraps
    // round instead of overflowing; plan seed 1 gives 7922.
    Builder(const ClinicPlan& p, qint64 firstInvoice)
        : plan(p), r(p.seed * 7919u + 3u), invoiceNo(firstInvoice),
          clock(p.now.toMSecsSinceEpoch() - 20LL * 24 * 3600 * 1000) {}

    QString id() { return ulid(clock++); }

    // States of a tooth rather than treatments. add gives them status "existing", price 0, no plan
    // and no service.
    bool isFinding(const QString& c) const {
        return c == QLatin1String("caries") || c == QLatin1String("fracture") ||
               c == QLatin1String("abscess") || c == QLatin1String("impacted") ||
               c == QLatin1String("missing");
    }
    // Codes stored as a single item on tooth 0, whatever teeth the entry lists. Braces still name
    // their jaw in a field of its own.
    bool wholeMouth(const QString& c) const {
        static const QStringList whole{"scaling",       "whitening", "xray",     "ortho",
                                       "ortho_ceramic", "aligner",   "retainer", "denture"};
        return whole.contains(c);
    }

    // Writes the items of one entry; answers their ids.
    QStringList add(const QString& patient, const Work& w, const QDateTime& at,
                    const QString& planId, const QString& visitId) {
        const QString code = QString::fromLatin1(w.code);
        const QString status =
            isFinding(code) ? QStringLiteral("existing") : QString::fromLatin1(w.status);
        // An unknown code gives an empty object here, which leads to price 0 and no service_id
        // rather than a failure.
        const QJsonObject service = services.value(code);
        // Work the patient came with was not done here, so it costs nothing and stays out of the
        // plan even when a plan id is passed.
        const bool free = isFinding(code) || status == QLatin1String("existing");
        const bool faced = code == QLatin1String("caries") || code == QLatin1String("filling") ||
                           code == QLatin1String("sealant");
        // Without the single 0, an entry such as scaling with its empty tooth list would write no
        // row at all.
        const QList<int> teeth = wholeMouth(code) ? QList<int>{0} : w.teeth;
        QStringList ids;
        // One row per tooth, each at the full service price: a sealant on 16 and 27 gives two rows
        // and two ids.
        for (const int tooth : teeth) {
            const QString itemId = id();
            QJsonObject row{{"id", itemId},
                            {"patient_id", patient},
                            {"tooth", tooth},
                            {"code", code},
                            {"status", status},
                            {"price", free ? 0.0 : service.value("price").toDouble()},
                            {"doctor_id", plan.doctorId},
                            {"created_at", utc(at)},
                            {"updated_at", utc(at)}};
            if (!planId.isEmpty() && !free) row.insert("plan_id", planId);
            if (!isFinding(code) && service.contains("id")) row.insert("service_id", service["id"]);
            if (faced && *w.faces) row.insert("surfaces", QString::fromLatin1(w.faces));
            if (*w.jaw) row.insert("jaw", QString::fromLatin1(w.jaw));
            // Planned and existing items get neither a completion time nor a visit, even if a
            // visit id was passed.
            if (status == QLatin1String("done")) {
                row.insert("done_at", utc(at));
                if (!visitId.isEmpty()) row.insert("visit_id", visitId);
            }
            items.append(row);
            ids << itemId;
        }
        return ids;
    }

    // Appends the plan row and returns its id, which the caller passes to add so that the items
    // point to their plan.
    QString openPlan(const QString& patient, const QDateTime& at, const char* status,
                     double discount = 0) {
        const QString planId = id();
        QJsonObject row{{"id", planId},
                        {"patient_id", patient},
                        {"title", QStringLiteral("خطة العلاج")},
                        {"status", QString::fromLatin1(status)},
                        {"discount", discount},
                        {"doctor_id", plan.doctorId},
                        {"created_at", utc(at)},
                        {"updated_at", utc(at)}};
        // Only an accepted plan carries an acceptance time, ten minutes after its creation.
        if (qstrcmp(status, "accepted") == 0) row.insert("accepted_at", utc(at.addSecs(600)));
        plans.append(row);
        return planId;
    }

    // One invoice (paid in full) for the items `ids`, as the plan's billing makes it.
    void bill(const QString& patient, const QStringList& ids, const QString& visitId,
              const QDateTime& at) {
        // Taken before the total is known because the items and lines need it. If nothing turns
        // out to be billable, the id is simply dropped.
        const QString invoiceId = id();
        double total = 0;
        for (int k = 0; k < items.size(); ++k) {
            QJsonObject item = items[k].toObject();
            if (!ids.contains(item.value("id").toString())) continue;
            const double price = item.value("price").toDouble();
            // Free items get no invoice line and no invoice_id.
            if (price <= 0) continue;
            item.insert("invoice_id", invoiceId);
            // toObject() returned a copy, so the changed item must be put back in the array or its
            // link to the invoice is lost.
            items[k] = item;
            total += price;
            lines.append(QJsonObject{{"id", id()},
                                     {"invoice_id", invoiceId},
                                     {"service_id", item.value("service_id")},
                                     {"name", title(item)},
                                     {"qty", 1},
                                     {"price", price},
                                     {"total", price}});
        }
        // Each line added has a price above zero, so a zero total means no line was written and
        // none is left without its invoice.
        if (total <= 0) return;
        // The number advances only here, after the check above, so an empty bill leaves no gap in
        // the numbering.
        QJsonObject inv{{"id", invoiceId},       {"number", invoiceNo++},
                        {"patient_id", patient}, {"subtotal", total},
                        {"discount", 0},         {"total", total},
                        {"paid", total},         {"method", "cash"},
                        {"currency", "SYP"},     {"user_id", plan.receptionId},
                        {"issued_at", utc(at)},  {"created_at", utc(at)},
                        {"updated_at", utc(at)}};
        if (!visitId.isEmpty()) inv.insert("visit_id", visitId);
        invoices.append(inv);
    }

    // Joins label, place and faces for an invoice line: a filling on tooth 15 with face M ends in
    // "15 (M)", while an item on tooth 0 names its jaw or, with no jaw, the whole mouth.
    static QString title(const QJsonObject& item) {
        static const QHash<QString, QString> labels{{"filling", "حشوة"},
                                                    {"sealant", "حشوة وقائية"},
                                                    {"rct", "معالجة لبية"},
                                                    {"crown", "تاج"},
                                                    {"bridge", "جسر"},
                                                    {"implant", "زراعة"},
                                                    {"scaling", "تنظيف وتلميع"},
                                                    {"ortho", "تقويم ثابت معدني"},
                                                    {"ortho_ceramic", "تقويم ثابت شفاف (خزفي)"},
                                                    {"extraction", "قلع"},
                                                    {"pulpotomy", "بتر لب"},
                                                    {"xray", "صورة شعاعية"},
                                                    {"veneer", "قشرة تجميلية"},
                                                    {"whitening", "تبييض"}};
        const int tooth = item.value("tooth").toInt();
        const QString jaw = item.value("jaw").toString();
        const QString place = tooth > 0                       ? QString::number(tooth)
                              : jaw == QLatin1String("upper") ? QStringLiteral("الفك العلوي")
                              : jaw == QLatin1String("lower") ? QStringLiteral("الفك السفلي")
                                                              : QStringLiteral("كامل الفم");
        const QString code = item.value("code").toString();
        // A code without a label is shown as the code itself.
        QString t = labels.value(code, code) + QStringLiteral(" · ") + place;
        const QString faces = item.value("surfaces").toString();
        if (!faces.isEmpty()) t += QStringLiteral(" (") + faces + QLatin1Char(')');
        return t;
    }

    // A full adult chart: what the patient came with, a first plan carried out and billed,
    // and an accepted plan with work done at the latest visit and not yet billed.
    void rich(const QString& patient, int variant, const QString& pastVisit,
              const QDateTime& pastAt, const QString& latestVisit, const QDateTime& latestAt) {
        // The chart as the patient came with it is dated 30 days before the earlier visit.
        QDateTime at = pastAt.addDays(-30);
        // Moves the shared time on by 20 seconds and returns it, so entries are stamped in the
        // order they are written.
        const auto tick = [&at] { return at = at.addSecs(20); };
        // The teeth here tie in with the plans below: missing 25 gets the implant, caries on 24
        // and 15 get fillings, and the abscess on 14 gets root treatment and a crown. Change a
        // number here and its treatment has to follow.
        for (const Work& w :
             {Work{"filling", "existing", {17}, "OD"}, Work{"filling", "existing", {26}, "MOD"},
              Work{"crown", "existing", {36}}, Work{"rct", "existing", {36}},
              Work{"missing", "existing", {46}}, Work{"bridge", "existing", {45, 46, 47}},
              Work{"missing", "existing", {18, 28, 38}}, Work{"caries", "existing", {24}, "OD"},
              Work{"caries", "existing", {15}, "M"}, Work{"fracture", "existing", {22}},
              Work{"abscess", "existing", {14}}, Work{"missing", "existing", {25}}})
            add(patient, w, tick(), {}, {});
        // Variant 1 goes without veneers, so the rich charts differ from one another.
        if (variant != 1) add(patient, Work{"veneer", "existing", {11, 21}}, tick(), {}, {});

        const QString first = openPlan(patient, tick(), "done");
        QStringList done;
        // The ids are collected because bill charges just the items it is given, not the whole
        // patient.
        done << add(patient, Work{"implant", "done", {25}}, pastAt, first, pastVisit);
        done << add(patient, Work{"scaling", "done", {}}, pastAt.addSecs(60), first, pastVisit);
        // Variant 2 wears ceramic braces on the upper jaw, the others metal ones on the lower.
        const Work braces = variant == 2 ? Work{"ortho_ceramic", "done", {}, "", "upper"}
                                         : Work{"ortho", "done", {}, "", "lower"};
        done << add(patient, braces, pastAt.addSecs(120), first, pastVisit);
        bill(patient, done, pastVisit, pastAt.addSecs(900));

        // Jumps from the month before to half an hour after the earlier visit, 15 minutes after
        // its invoice, so the second plan is dated after the first was billed.
        at = pastAt.addSecs(1800);
        // Only variant 0 has accepted the plan, with a discount of 50000; the others are still
        // considering it at full price.
        const QString current = openPlan(patient, tick(), variant == 0 ? "accepted" : "proposed",
                                         variant == 0 ? 50000 : 0);
        for (const Work& w : {Work{"filling", "planned", {24}, "OD"}, Work{"rct", "planned", {14}},
                              Work{"crown", "planned", {14}}, Work{"extraction", "planned", {48}}})
            add(patient, w, tick(), current, {});
        // Done at the latest visit, waiting for the invoice.
        add(patient, Work{"filling", "done", {15}, "M"}, latestAt, current, latestVisit);
        add(patient, Work{"xray", "done", {}}, latestAt.addSecs(60), current, latestVisit);
        // Two rows, one per tooth. The ids are not kept, since no bill call follows for this
        // visit.
        add(patient, Work{"sealant", "done", {16, 27}, "O"}, latestAt.addSecs(120), current,
            latestVisit);
    }

    // Picks one tooth of the list with a single draw; the list must not be empty. Some callers
    // pass premolars too, such as 14 or 34.
    int molarOf(const QList<int>& choices) { return choices[r.bounded(int(choices.size()))]; }

    // Draws a smaller chart by age: up to 5 primary teeth only, 6 to 12 mixed teeth, above that
    // permanent teeth. Nothing here is done or billed, so no visit is needed.
    void light(const QString& patient, int age, const QDateTime& at0) {
        QDateTime at = at0;
        const auto tick = [&at] { return at = at.addSecs(20); };
        static const char* const faces[] = {"O", "MO", "OD", "MOD", "OB"};
        if (age <= 5) {
            // Kept in variables because the plan below must treat the same teeth the caries was
            // drawn on; a is an upper tooth, b a lower one.
            const int a = molarOf({54, 55, 64, 65}), b = molarOf({74, 75, 84, 85});
            add(patient, Work{"caries", "existing", {a}, "O"}, tick(), {}, {});
            add(patient, Work{"caries", "existing", {b}, "OD"}, tick(), {}, {});
            if (r.bounded(2))
                add(patient, Work{"filling", "existing", {molarOf({64, 65})}, "O"}, tick(), {}, {});
            const QString p = openPlan(patient, tick(), "proposed");
            add(patient, Work{"filling", "planned", {a}, "O"}, tick(), p, {});
            add(patient, Work{"pulpotomy", "planned", {b}}, tick(), p, {});
            return;
        }
        if (age <= 12) {
            // The upper first molars are already sealed; the plan below seals the lower ones, 36
            // and 46.
            add(patient, Work{"sealant", "existing", {16, 26}, "O"}, tick(), {}, {});
            const int a = molarOf({55, 65, 75, 85});
            add(patient, Work{"caries", "existing", {a}, "D"}, tick(), {}, {});
            add(patient, Work{"missing", "existing", {51, 61}}, tick(), {}, {});
            const QString p = openPlan(patient, tick(), "proposed");
            add(patient, Work{"filling", "planned", {a}, "D"}, tick(), p, {});
            add(patient, Work{"sealant", "planned", {36, 46}, "O"}, tick(), p, {});
            return;
        }
        // bounded(4) gives 0 to 3, so there are one to four fillings.
        const int fillings = 1 + r.bounded(4);
        for (int k = 0; k < fillings; ++k)
            add(patient,
                Work{"filling",
                     "existing",
                     {molarOf({16, 17, 26, 27, 36, 37, 46, 47, 14, 24})},
                     faces[r.bounded(5)]},
                tick(), {}, {});
        if (r.bounded(3) == 0)
            add(patient, Work{"crown", "existing", {molarOf({36, 46, 16})}}, tick(), {}, {});
        // The age is tested first, so patients of 40 or younger use no draw here.
        if (age > 40 && r.bounded(2) == 0)
            add(patient, Work{"missing", "existing", {molarOf({18, 28, 38, 48, 37})}}, tick(), {},
                {});
        // None of these teeth is in the lists for fillings, crowns or missing teeth above, so the
        // caries always falls on a tooth with no other entry.
        const int c = molarOf({15, 25, 35, 45, 34});
        add(patient, Work{"caries", "existing", {c}, "OD"}, tick(), {}, {});
        if (r.bounded(2) == 0) {
            const QString p = openPlan(patient, tick(), "proposed");
            add(patient, Work{"filling", "planned", {c}, "OD"}, tick(), p, {});
            // Drawn only for those who have a plan, so about one adult in four is offered a
            // scaling.
            if (r.bounded(2) == 0) add(patient, Work{"scaling", "planned", {}}, tick(), p, {});
        }
    }
};

} // namespace

// Reads the stored rows through `current` and returns only new rows; the stored services and
// invoices are not repeated in the result.
QJsonObject dentalRows(const ClinicPlan& plan,
                       const std::function<QJsonArray(const char*)>& current) {
    // New invoices continue after the highest stored number: 412 leads to 413, and a workspace
    // without invoices starts at 1.
    qint64 lastInvoice = 0;
    for (const QJsonValue& inv : current("cl_invoices"))
        lastInvoice = std::max<qint64>(lastInvoice, inv.toObject().value("number").toInteger());
    Builder b(plan, lastInvoice + 1);
    for (const QJsonValue& v : current("cl_services")) {
        const QJsonObject s = v.toObject();
        // A service without a code could never be found by add, so it is left out of the lookup.
        if (!str(s, "code").isEmpty()) b.services.insert(str(s, "code"), s);
    }
    const QDateTime year = QDateTime(plan.today.addYears(-1), QTime(10, 0));
    for (const Extra& e : kExtras) {
        // The clinic's own service wins, with its own price and length.
        if (b.services.contains(QString::fromLatin1(e.code))) continue;
        // The sort value counts the services added so far: the first gets 20, the next 21, and
        // skipped entries leave no gap.
        const QJsonObject s{{"id", b.id()},
                            {"name", QString::fromUtf16(e.name)},
                            {"kind", "procedure"},
                            {"price", e.price},
                            {"minutes", e.minutes},
                            {"is_active", 1},
                            {"sort", 20 + int(b.newServices.size())},
                            {"code", QString::fromLatin1(e.code)},
                            {"created_at", utc(year)},
                            {"updated_at", utc(year)}};
        b.newServices.append(s);
        // Also goes into the lookup, so that add can price the code and link to the new row; the
        // array alone only serves the push.
        b.services.insert(QString::fromLatin1(e.code), s);
    }

    // Each patient's visits, newest first.
    QHash<QString, QList<QJsonObject>> visits;
    for (const QJsonValue& v : current("cl_visits"))
        visits[str(v.toObject(), "patient_id")] << v.toObject();
    for (auto& list : visits)
        std::sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
            // Times stored as "yyyy-MM-dd HH:mm:ss" sort as text in the same order as in time, so
            // no parsing is needed.
            return str(a, "started_at") > str(b, "started_at");
        });
    // Today's queue first (the patient in the room, then the waiting ones), then the files.
    QStringList order;
    QJsonArray appts = current("cl_appointments");
    // The status is the outer loop, so the patient in the room comes before those waiting,
    // whatever the order of the appointment rows.
    for (const char* status : {"in_room", "arrived"})
        for (const QJsonValue& a : appts) {
            const QJsonObject o = a.toObject();
            // Stored times are UTC while plan.today is a local day. At three hours ahead of UTC,
            // 22:30 stored on the 4th is 01:30 on the 5th.
            const QDate day = fromUtc(str(o, "starts_at")).toLocalTime().date();
            if (day == plan.today && str(o, "status") == QLatin1String(status) &&
                !order.contains(str(o, "patient_id")))
                order << str(o, "patient_id");
        }
    QList<QJsonObject> patients;
    for (const QJsonValue& p : current("cl_patients"))
        patients << p.toObject();
    // file_no is compared as a number, so 10 comes after 9.
    std::sort(patients.begin(), patients.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("file_no").toInteger() < b.value("file_no").toInteger();
    });
    // The queue holds only patient ids; this gives their rows back for the age test.
    QHash<QString, QJsonObject> byId;
    for (const QJsonObject& p : patients)
        byId.insert(str(p, "id"), p);
    // Whole years of 365 days, rounded down: 5475 days give 15. A missing or unreadable birth date
    // counts as 30, which makes the patient an adult.
    const auto age = [&plan](const QJsonObject& p) {
        const QDate birth = QDate::fromString(str(p, "birth_date"), Qt::ISODate);
        return birth.isValid() ? int(birth.daysTo(plan.today) / 365) : 30;
    };
    // The rich mouths: the queue's adults and the first adult files.
    QStringList rich;
    // At most three come from the queue, which leaves room for at least two from the first files.
    for (const QString& id : order)
        if (age(byId.value(id)) > 14 && rich.size() < 3) rich << id;
    // Fills up to five in file order, skipping those already taken from the queue.
    for (const QJsonObject& p : patients)
        if (age(p) > 14 && rich.size() < 5 && !rich.contains(str(p, "id"))) rich << str(p, "id");

    int variant = 0;
    for (const QString& id : rich) {
        const QList<QJsonObject> seen = visits.value(id);
        const QDateTime fallback = plan.now.addDays(-40);
        // value(0) gives an empty object for a patient without visits, where indexing would be out
        // of range.
        const QJsonObject latest = seen.value(0);
        // With a single visit there is no earlier one. The empty object gives an empty visit id,
        // and add and bill then leave visit_id out.
        const QJsonObject past = seen.size() > 1 ? seen.last() : QJsonObject{};
        const QDateTime latestAt =
            latest.isEmpty() ? plan.now.addDays(-3) : fromUtc(str(latest, "started_at"));
        const QDateTime pastAt = past.isEmpty() ? fallback : fromUtc(str(past, "started_at"));
        // The earlier work is kept at least ten days before the latest visit: if the oldest visit
        // was 8 days ago and the latest 3, it is dated 13 days ago. With five patients the
        // variants run 0, 1, 2, 0, 1.
        b.rich(id, variant++ % 3, str(past, "id"), std::min(pastAt, latestAt.addDays(-10)),
               str(latest, "id"), latestAt);
    }
    // Lighter charts on the next files and on the children, so the list holds every kind.
    int lighter = 0;
    for (const QJsonObject& p : patients) {
        const QString id = str(p, "id");
        // After 60 light charts only children of 12 and under still get one, so every child file
        // has a chart however long the list is.
        if (rich.contains(id) || (lighter >= 60 && age(p) > 12)) continue;
        // The chart starts 60 to 259 days ago; this draw comes before those light makes itself.
        b.light(id, age(p), plan.now.addDays(-60 - b.r.bounded(200)));
        ++lighter;
    }

    // Items and plans are always present, even when empty; the other tables are added only when
    // they have rows.
    QJsonObject tables{{"cl_dental_items", b.items}, {"cl_treatment_plans", b.plans}};
    if (!b.newServices.isEmpty()) tables.insert("cl_services", b.newServices);
    if (!b.invoices.isEmpty()) tables.insert("cl_invoices", b.invoices);
    QJsonObject children;
    if (!b.lines.isEmpty()) children.insert("cl_invoice_lines", b.lines);
    return {{"tables", tables}, {"children", children}};
}

} // namespace demo
