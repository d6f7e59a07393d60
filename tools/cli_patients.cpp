// quorvel-desk patient add | search | import: patient files through the editor's rules
// (patient show is in cli_care.cpp).
#include "clinic/core/repo/patient_import.h"
#include "desk_cli.h"

#include <QFile>

namespace cli {

namespace {

// Adds, searches and imports patient files from the command line. patients picks the handler by
// the first argument and sends show on to patientShow. Both add and import end in
// Clinic::savePatient, one patient at a time, with import wrapping its calls in a single
// transaction. This list drives add twice, once to declare the options and once to read them, so a
// column added here becomes an option as well and must be one that Clinic::patientValues
// understands.
const QStringList kFields{"name",       "phone",       "birth_date", "gender", "allergies",
                          "conditions", "medications", "address",    "notes"};

// Option name -> stored column (the birth option is --birth).
QString optionOf(const QString& column) {
    // Used both to declare an option and to read it, so the two names cannot drift apart:
    // birth_date becomes --birth, and the other columns keep their own name.
    return column == QLatin1String("birth_date") ? QStringLiteral("birth") : column;
}

int add(Context& c, const QStringList& args) {
    QList<QCommandLineOption> options;
    for (const auto& f : kFields)
        options << opt(optionOf(f));
    Parser p(QStringLiteral("patient add --name N [--phone P] [--birth B] [--gender m|f] "
                            "[--allergies A] [--conditions C] [--medications M] [--address A] "
                            "[--notes N]"),
             options);
    if (!p.parse(args) || !p.isSet(QStringLiteral("name"))) return p.fail();
    const QString gender = p.value(QStringLiteral("gender"));
    // An empty gender passes, since only --name is required.
    if (!gender.isEmpty() && gender != QLatin1String("m") && gender != QLatin1String("f"))
        return p.fail(QStringLiteral("--gender takes m or f"));
    Row input;
    for (const auto& f : kFields)
        input.insert(f, p.value(optionOf(f)));
    // The typed texts go through patientValues before saving, so they are not stored straight from
    // the command line.
    const Row values = Clinic::patientValues(input);
    const QString id = c.clinic.savePatient(values);
    // savePatient returns only the id, so the file number is read from the saved row.
    print(QJsonObject{{"id", id},
                      {"file_no", util::i(c.desk.db().find("cl_patients", id)->value("file_no"))}});
    return 0;
}

int search(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("patient search TEXT [--limit N]"), {opt(QStringLiteral("limit"), "N")},
             QStringLiteral("TEXT"));
    if (!p.parse(args, 1, 1)) return p.fail();
    // Holds when --limit is absent. A given limit must be a whole number from 1 up: "0" and "ten"
    // are both refused.
    int limit = 200;
    if (p.isSet(QStringLiteral("limit"))) {
        bool ok = false;
        limit = p.value(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1) return p.fail(QStringLiteral("--limit takes a whole number above 0"));
    }
    print(rowsJson(c.clinic.searchPatients(p.positional().first(), limit)));
    return 0;
}

// The file (CSV or an .xlsx workbook) is read by the same rules a screen would use; valid
// rows go in one transaction.
int import(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("patient import FILE.csv|FILE.xlsx [--dry-run]"),
             {QCommandLineOption(QStringLiteral("dry-run"))}, QStringLiteral("FILE"));
    if (!p.parse(args, 1, 1)) return p.fail();
    QFile file(p.positional().first());
    if (!file.open(QIODevice::ReadOnly))
        return p.fail(QStringLiteral("cannot read ") + file.fileName());
    const PatientImport::Result read =
        PatientImport::read(file.readAll(), std::nullopt, c.clinic.session().dialCode());
    // Refused rows do not stop the import: each is reported with its line and reason, and the
    // valid ones still go in.
    QJsonArray refused;
    for (const auto& r : read.refused)
        refused.append(QJsonObject{{"line", r.line}, {"error", r.error}});
    // A dry run reads the file and reports in the same way but skips the saving, so "imported"
    // then counts the valid rows that a real run would try to save.
    const bool dryRun = p.isSet(QStringLiteral("dry-run"));
    // All valid rows or, on a failure, none.
    if (!dryRun)
        c.desk.db().tx([&](LocalDb::Tx&) {
            for (const auto& v : read.valid)
                c.clinic.savePatient(v.values);
        });
    QJsonObject report{{"imported", read.valid.size()},
                       {"refused", refused},
                       {"format", read.format},
                       {"restored_phones", read.restoredPhones},
                       {"dry_run", dryRun}};
    // Encoding and delimiter describe a text file, so a workbook's report leaves both keys out.
    if (read.format == QLatin1String("csv")) {
        report.insert("encoding", read.encoding);
        report.insert("delimiter", QString(read.delimiter));
    }
    print(report);
    return 0;
}

} // namespace

int patients(Context& c, const QStringList& args) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("add")) return add(c, rest);
    if (sub == QLatin1String("search")) return search(c, rest);
    if (sub == QLatin1String("import")) return import(c, rest);
    // Takes the remaining arguments like the others, but its handler is shared from outside this
    // namespace block.
    if (sub == QLatin1String("show")) return patientShow(c, rest);
    return usage(QStringLiteral("usage: quorvel-desk patient add|search|import|show ..."));
}

} // namespace cli
