// quorvel-desk prescribe | report add | attach: a visit's prescription, medical reports and a
// patient's files through the Clinic repository and the rules the screens use.
#include "clinic/core/repo/report_work.h"
#include "desk/core/db/local_db.h"
#include "desk_cli.h"

#include <QFileInfo>

namespace cli {

namespace {

// Writes prescriptions, medical reports and attachments, taking the place of the screens that
// normally collect them. records() sends prescribe and attach straight to their handlers and
// expects "add" after any other command. The handlers check their arguments, make sure the patient
// or the live visit exists, and hand the work to Clinic or ReportWork. They then read the saved
// row back to print its number or size. Bad syntax ends in p.fail(), while a request that
// conflicts with the data ends in refused() with an Arabic message.
const QString kNoVisit = QStringLiteral("الزيارة غير موجودة.");

// The live visit `id`, none when it is missing or deleted.
std::optional<Row> liveVisit(Context& c, const QString& id) {
    if (!exists(c.desk.db(), QStringLiteral("cl_visits"), id)) return std::nullopt;
    return c.desk.db().find(QStringLiteral("cl_visits"), id);
}

// The lines are built and checked in full before the visit is looked up and anything is stored, so
// one bad line stops the whole prescription.
int prescribe(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("prescribe --visit ID "
                            "--line \"NAME|DOSE|FREQUENCY|DURATION|INSTRUCTIONS[|DRUG_ID]\"... "
                            "[--notes T]"),
             {opt("visit", "ID"), opt("line", "LINE"), opt("notes", "T")});
    if (!p.parse(args) || !p.isSet("visit")) return p.fail();
    Rows lines;
    for (const QString& text : p.values("line")) {
        const QStringList parts = text.split(QLatin1Char('|'));
        // Empty fields still count: "Ibuprofen||||" splits into five parts and passes with a name
        // and four empty texts, while "Ibuprofen|400 mg" has two and is refused. The sixth part,
        // the drug's id, may be left out.
        if (parts.size() < 5 || parts.size() > 6)
            return p.fail(QStringLiteral(
                "a line is written \"NAME|DOSE|FREQUENCY|DURATION|INSTRUCTIONS[|DRUG_ID]\""));
        // drug_id, strength and form start as null, and stay so for a drug typed by hand without a
        // catalogue id.
        Row line{{"drug_id", QVariant()},          {"name", parts[0].trimmed()},
                 {"strength", QVariant()},         {"form", QVariant()},
                 {"dose", parts[1].trimmed()},     {"frequency", parts[2].trimmed()},
                 {"duration", parts[3].trimmed()}, {"instructions", parts[4].trimmed()}};
        // A catalogue drug brings its strength and form, as choosing it on the screen does.
        if (const QString drugId = parts.value(5).trimmed(); !drugId.isEmpty()) {
            // The name stays as typed on the line; the catalogue supplies just the strength and
            // the form. An unknown id refuses the command instead of falling back to a line typed
            // by hand.
            const auto drug = c.desk.db().find(QStringLiteral("drugs"), drugId);
            if (!drug) return refused(QStringLiteral("الدواء غير موجود في الدليل."));
            line.insert("drug_id", drugId);
            line.insert("strength", drug->value("strength"));
            line.insert("form", drug->value("form"));
        }
        lines << line;
    }
    const auto visit = liveVisit(c, p.value("visit"));
    if (!visit) return refused(kNoVisit);
    // Takes the visit's whole row, not its id, which is why the visit was loaded above. The saved
    // prescription is then found again through visit_id.
    c.clinic.prescribe(*visit, lines, p.value("notes").trimmed());
    // Lines without a name are dropped; with none left no prescription is made.
    const auto rx = c.desk.db().one(
        QStringLiteral("SELECT id FROM cl_prescriptions WHERE visit_id = ?"), {p.value("visit")});
    // No row for this visit means that no line had a name, and the user is told to add at least
    // one drug.
    if (!rx) return refused(QStringLiteral("أضف دواءً واحداً على الأقل."));
    const QString id = util::s(rx->value("id"));
    const Row saved = c.desk.db().find(QStringLiteral("cl_prescriptions"), id).value_or(Row{});
    print(QJsonObject{{"id", id}, {"number", util::i(saved.value("number"))}});
    return 0;
}

// Goes from the cheap checks to the costly ones: options that don't belong to the kind, then the
// form of the times, then the patient and the visit in the database. What passes is gathered in a
// ReportForm, judged once more as a whole by reportProblem, and saved only then.
int addReport(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("report add --patient ID --kind attendance|sick_leave|report "
                            "--seen YYYY-MM-DD [--visit ID] [--from H:MM --to H:MM] "
                            "[--rest-days N --rest-from YYYY-MM-DD] [--to-whom T] [--body T]"),
             {opt("patient", "ID"), opt("kind", "KIND"), opt("seen", "DATE"), opt("visit", "ID"),
              opt("from", "H:MM"), opt("to", "H:MM"), opt("rest-days", "N"),
              opt("rest-from", "DATE"), opt("to-whom", "T"), opt("body", "T")});
    if (!p.parse(args) || !p.isSet("patient") || !p.isSet("kind") || !p.isSet("seen"))
        return p.fail();
    const QString kind = p.value("kind");
    if (!ReportWork::kinds().contains(kind)) return p.fail(QStringLiteral("unknown kind ") + kind);
    const bool attendance = kind == QLatin1String("attendance");
    const bool leave = kind == QLatin1String("sick_leave");
    // An option of another kind is refused instead of ignored, so that the user doesn't believe a
    // time was put on a report that has no place for it.
    if (!attendance && (p.isSet("from") || p.isSet("to")))
        return p.fail(QStringLiteral("--from and --to are for an attendance"));
    if (!leave && (p.isSet("rest-days") || p.isSet("rest-from")))
        return p.fail(QStringLiteral("--rest-days and --rest-from are for a sick leave"));
    // Just the options that were given are tested, so --from without --to gets through this loop.
    for (const char* name : {"from", "to"})
        if (p.isSet(name) && !ReportWork::clock(p.value(name)))
            return p.fail(QStringLiteral("--") + QLatin1String(name) +
                          QStringLiteral(" takes a time H:MM"));
    const QString patient = p.value("patient");
    if (!exists(c.desk.db(), QStringLiteral("cl_patients"), patient))
        return refused(QStringLiteral("المريض غير موجود."));

    ReportWork::ReportForm form;
    form.patientId = patient;
    form.kind = kind;
    form.seenOn = p.value("seen");
    if (p.isSet("visit")) {
        const auto visit = liveVisit(c, p.value("visit"));
        if (!visit) return refused(kNoVisit);
        // A visit can be live and still belong to someone else; without this test the report would
        // join one patient to another's visit.
        if (util::s(visit->value("patient_id")) != patient)
            return refused(QStringLiteral("الزيارة ليست لهذا المريض."));
        form.visitId = p.value("visit");
    }
    form.fromTime = p.value("from");
    form.toTime = p.value("to");
    // The dialog's first values: one rest day from the seen date, the visit's draft as body.
    form.restDays = p.isSet("rest-days") ? p.value("rest-days") : QStringLiteral("1");
    // With neither rest option a sick leave gets "1" day starting on the --seen date. The two
    // defaults are independent: --rest-days 3 alone still starts on that date.
    form.restFrom = p.isSet("rest-from") ? p.value("rest-from") : form.seenOn;
    form.addressedTo = p.value("to-whom");
    // isSet is asked, not whether the text is empty, so an empty --body is kept as the user's
    // choice. The draft is fetched just when the option is missing.
    form.body = p.isSet("body") ? p.value("body") : ReportWork::reportDraft(c.clinic, form.visitId);
    // The last gate before saving: the problem's own text is shown to the user and nothing is
    // stored.
    if (const auto problem = ReportWork::reportProblem(form)) return refused(*problem);
    const QString id = ReportWork::saveReport(c.clinic, ReportWork::reportFields(form));
    const Row saved = c.desk.db().find(QStringLiteral("cl_medical_reports"), id).value_or(Row{});
    print(QJsonObject{{"id", id}, {"number", util::i(saved.value("number"))}});
    return 0;
}

// attach --patient ID FILE: the files panel's "إضافة" for one file.
int attach(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("attach --patient ID FILE"), {opt("patient", "ID")},
             QStringLiteral("FILE"));
    if (!p.parse(args, 1, 1) || !p.isSet("patient")) return p.fail();
    const QString patient = p.value("patient");
    if (!exists(c.desk.db(), QStringLiteral("cl_patients"), patient))
        return refused(QStringLiteral("المريض غير موجود."));
    const QString file = p.positional().first();
    // A directory is refused with the same message as a missing file.
    if (!QFileInfo(file).isFile()) return refused(QStringLiteral("الملف غير موجود."));
    const QString id = c.clinic.addAttachment(patient, file);
    const Row saved = c.desk.db().find(QStringLiteral("cl_attachments"), id).value_or(Row{});
    // The size comes from the stored attachment row, not from the file that was given.
    print(QJsonObject{{"id", id}, {"size", util::i(saved.value("size"))}});
    return 0;
}

} // namespace

int records(Context& c, const QString& command, const QStringList& args) {
    if (command == QLatin1String("prescribe")) return prescribe(c, args);
    if (command == QLatin1String("attach")) return attach(c, args);
    // Reached for the report command, whose subcommand is the first argument. It is cut off so
    // that addReport sees just its options; with no argument value(0) is empty and the usage text
    // follows.
    if (args.value(0) == QLatin1String("add")) return addReport(c, args.mid(1));
    return usage(QStringLiteral("usage: quorvel-desk report add ..."));
}

} // namespace cli
