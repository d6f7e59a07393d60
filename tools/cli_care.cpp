// quorvel-desk pregnancy add | pregnancy end | vaccine give | patient show: the pregnancy
// dialogs, a vaccination dose given today and the patient's whole file, through the same
// rules as the panels.
#include "clinic/core/care/pregnancy.h"
#include "clinic/core/care/vaccines.h"
#include "clinic/core/read/patient_record.h"
#include "desk_cli.h"

namespace cli {

namespace {

// Handlers for the pregnancy, vaccine and patient show commands. care picks a handler from the
// command and its first argument, and each handler parses its own options, checks that the patient
// or record is there, and only then calls the clinic core and prints one JSON object. Malformed
// command lines end in p.fail, while well-formed requests that the data or a rule turns down end
// in refused, in both cases before anything is written. The handlers that write read the row back
// afterwards, so the output shows what was stored, not what was typed.
const QString kNoPatient = QStringLiteral("المريض غير موجود.");

// Works from the stored due date and today's date, so the same row gives a different age on
// another day. When no age can be worked out, the three keys stay in the object as null, so a
// reader of the JSON can count on them.
QJsonObject ageOf(const Row& pregnancy) {
    const auto age = Pregnancy::age(pregnancy.value("edd"), QDate::currentDate());
    return {{"weeks", age ? QJsonValue(age->weeks) : QJsonValue::Null},
            {"days", age ? QJsonValue(age->days) : QJsonValue::Null},
            {"trimester", age ? QJsonValue(age->trimester) : QJsonValue::Null}};
}

int addPregnancy(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("pregnancy add --patient ID [--lmp D] [--edd D] [--g N --p N --a N "
                            "--l N] [--rh T] [--risks T]"),
             {opt("patient", "ID"), opt("lmp", "D"), opt("edd", "D"), opt("g", "N"), opt("p", "N"),
              opt("a", "N"), opt("l", "N"), opt("rh", "T"), opt("risks", "T")});
    if (!p.parse(args) || !p.isSet("patient")) return p.fail();
    // Options left out are skipped. A given count must parse and must not be negative: --g 0
    // passes, --g -1 fails.
    for (const char* count : {"g", "p", "a", "l"})
        if (p.isSet(count) && (!number(p.value(count)) || *number(p.value(count)) < 0))
            return p.fail(QStringLiteral("--") + QLatin1String(count) +
                          QStringLiteral(" takes a whole number"));
    const QString patient = p.value("patient");
    if (!exists(c.desk.db(), QStringLiteral("cl_patients"), patient)) return refused(kNoPatient);
    // The braces fill the form by position, and the fields take the same kind of text, so a
    // swapped pair would still compile. Keep this order in step with Pregnancy::Form.
    const Pregnancy::Form form{p.value("lmp"), p.value("edd"), p.value("g"),  p.value("p"),
                               p.value("a"),   p.value("l"),   p.value("rh"), p.value("risks")};
    const auto values = Pregnancy::values(form);
    // values holds either a message or the row to save. The message must be ruled out first,
    // because std::get<Row> throws when the variant holds the other type.
    if (const auto* problem = std::get_if<QString>(&values)) return refused(*problem);
    const QString id = Pregnancy::save(c.clinic, patient, std::get<Row>(values));
    const Row saved = c.desk.db().find(QStringLiteral("cl_pregnancies"), id).value_or(Row{});
    // lmp goes through fromVariant so that a missing date prints as null; edd and edd_by would
    // print as empty strings.
    QJsonObject out{{"id", id},
                    {"lmp", QJsonValue::fromVariant(saved.value("lmp"))},
                    {"edd", saved.value("edd").toString()},
                    {"edd_by", saved.value("edd_by").toString()}};
    const QJsonObject age = ageOf(saved);
    // Puts weeks, days and trimester beside the other keys instead of in a nested object.
    for (auto it = age.begin(); it != age.end(); ++it)
        out.insert(it.key(), it.value());
    print(out);
    return 0;
}

int endPregnancy(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("pregnancy end ID --outcome T"), {opt("outcome", "T")},
             QStringLiteral("ID"));
    if (!p.parse(args, 1, 1) || !p.isSet("outcome")) return p.fail();
    const QString id = p.positional().first();
    const auto row = c.desk.db().find(QStringLiteral("cl_pregnancies"), id);
    // The row is needed for the active check below, and exists must agree as well: a row that find
    // returns but exists turns down gets the same answer as an unknown id.
    if (!row || !exists(c.desk.db(), QStringLiteral("cl_pregnancies"), id))
        return refused(QStringLiteral("سجل الحمل هذا لم يعد موجوداً."));
    // A second end is refused, so this command does not replace the outcome and end date already
    // recorded.
    if (!Pregnancy::active(*row)) return refused(QStringLiteral("انتهى هذا الحمل من قبل."));
    Pregnancy::end(c.clinic, id, p.value("outcome"));
    const Row saved = c.desk.db().find(QStringLiteral("cl_pregnancies"), id).value_or(Row{});
    print(QJsonObject{{"id", id},
                      {"status", saved.value("status").toString()},
                      {"ended_on", saved.value("ended_on").toString()},
                      {"outcome", saved.value("outcome").toString()}});
    return 0;
}

int giveVaccine(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("vaccine give --patient ID --code CODE [--lot L]"),
             {opt("patient", "ID"), opt("code", "CODE"), opt("lot", "L")});
    if (!p.parse(args) || !p.isSet("patient") || !p.isSet("code")) return p.fail();
    const QString code = p.value("code");
    // An unknown code counts as a usage error, and the answer lists the codes of the schedule so
    // that the caller can pick one. This comes before the patient lookup.
    if (!Vaccines::dose(code)) {
        QStringList codes;
        for (const Vaccines::Dose& d : Vaccines::schedule())
            codes << QLatin1String(d.code);
        return p.fail(QStringLiteral("--code takes one of ") + codes.join(QLatin1Char(' ')));
    }
    const QString patient = p.value("patient");
    if (!exists(c.desk.db(), QStringLiteral("cl_patients"), patient)) return refused(kNoPatient);
    const QString id =
        Vaccines::give(c.clinic, patient, code, p.value("lot"), QDate::currentDate());
    const Row saved = c.desk.db().find(QStringLiteral("cl_vaccinations"), id).value_or(Row{});
    print(QJsonObject{{"id", id},
                      {"code", code},
                      {"given_on", saved.value("given_on").toString()},
                      {"lot", saved.value("lot").toString()}});
    return 0;
}

} // namespace

// Reached from the patient command's dispatcher, not from care below. patientRecord decides
// whether the patient can be shown; an empty result is reported as not found.
int patientShow(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("patient show ID"), {}, QStringLiteral("ID"));
    if (!p.parse(args, 1, 1)) return p.fail();
    const auto record = patientRecord(c.clinic, p.positional().first());
    if (!record) return refused(kNoPatient);
    print(*record);
    return 0;
}

int care(Context& c, const QString& command, const QStringList& args) {
    // value(0) gives an empty string on an empty list, so a command without a subcommand falls
    // through to its usage line instead of failing on the index.
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("pregnancy")) {
        if (sub == QLatin1String("add")) return addPregnancy(c, rest);
        if (sub == QLatin1String("end")) return endPregnancy(c, rest);
        return usage(QStringLiteral("usage: quorvel-desk pregnancy add|end ..."));
    }
    // Whatever command is not pregnancy is handled as vaccine here, so a further command sent to
    // care needs its own branch above.
    if (sub == QLatin1String("give")) return giveVaccine(c, rest);
    return usage(QStringLiteral("usage: quorvel-desk vaccine give ..."));
}

} // namespace cli
