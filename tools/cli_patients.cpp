// quorvel-desk patient add | search | import: patient files through the editor's rules.
#include "desk_cli.h"

#include <QFile>

namespace cli {

namespace {

const QStringList kFields{"name",       "phone",       "birth_date", "gender", "allergies",
                          "conditions", "medications", "address",    "notes"};

// Option name -> stored column (the birth option is --birth).
QString optionOf(const QString& column) {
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
    if (!gender.isEmpty() && gender != QLatin1String("m") && gender != QLatin1String("f"))
        return p.fail(QStringLiteral("--gender takes m or f"));
    Row input;
    for (const auto& f : kFields)
        input.insert(f, p.value(optionOf(f)));
    const Row values = Clinic::patientValues(input);
    const QString id = c.clinic.savePatient(values);
    print(QJsonObject{{"id", id},
                      {"file_no", util::i(c.desk.db().find("cl_patients", id)->value("file_no"))}});
    return 0;
}

int search(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("patient search TEXT [--limit N]"), {opt(QStringLiteral("limit"), "N")},
             QStringLiteral("TEXT"));
    if (!p.parse(args, 1, 1)) return p.fail();
    int limit = 200;
    if (p.isSet(QStringLiteral("limit"))) {
        bool ok = false;
        limit = p.value(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1) return p.fail(QStringLiteral("--limit takes a whole number above 0"));
    }
    print(rowsJson(c.clinic.searchPatients(p.positional().first(), limit)));
    return 0;
}

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line breaks. Each
// record comes with the line number it starts on.
QList<QPair<int, QStringList>> records(QString text) {
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QList<QPair<int, QStringList>> out;
    QStringList fields;
    QString field;
    bool quoted = false, any = false;
    int line = 1, start = 1;
    const auto endRecord = [&] {
        fields << field;
        if (any || fields.size() > 1 || !field.isEmpty()) out.append({start, fields});
        fields.clear();
        field.clear();
        any = false;
    };
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar ch = text.at(k);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (k + 1 < text.size() && text.at(k + 1) == QLatin1Char('"')) {
                    field += ch;
                    ++k;
                } else {
                    quoted = false;
                }
            } else {
                if (ch == QLatin1Char('\n')) ++line;
                field += ch;
            }
            continue;
        }
        if (ch == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (ch == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (ch == QLatin1Char('\r')) {
            continue;
        } else if (ch == QLatin1Char('\n')) {
            endRecord();
            ++line;
            start = line;
        } else {
            field += ch;
        }
    }
    if (!field.isEmpty() || !fields.isEmpty() || any) endRecord();
    return out;
}

int import(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("patient import FILE.csv [--dry-run]"),
             {QCommandLineOption(QStringLiteral("dry-run"))}, QStringLiteral("FILE"));
    if (!p.parse(args, 1, 1)) return p.fail();
    QFile file(p.positional().first());
    if (!file.open(QIODevice::ReadOnly))
        return p.fail(QStringLiteral("cannot read ") + file.fileName());
    const auto rows = records(QString::fromUtf8(file.readAll()));
    if (rows.isEmpty()) return p.fail(QStringLiteral("the file has no header line"));

    // The header names any of the editor's nine columns; others are ignored.
    QHash<int, QString> columns;
    const QStringList header = rows.first().second;
    for (int k = 0; k < header.size(); ++k) {
        QString name = header[k].trimmed().toLower();
        if (name == QLatin1String("birth")) name = QStringLiteral("birth_date");
        if (kFields.contains(name)) columns.insert(k, name);
    }
    if (!columns.values().contains(QStringLiteral("name")))
        return p.fail(QStringLiteral("the header names no \"name\" column"));

    QList<Row> valid;
    QJsonArray refusedLines;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& cells = rows[r].second;
        if (cells.size() == 1 && cells.first().trimmed().isEmpty()) continue;
        Row input;
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            input.insert(it.value(), it.key() < cells.size() ? cells[it.key()] : QString());
        try {
            valid << Clinic::patientValues(input);
        } catch (const ClinicError& e) {
            refusedLines.append(QJsonObject{{"line", rows[r].first}, {"error", e.message()}});
        }
    }
    // Valid lines go in one transaction: all of them or, on a failure, none.
    if (!p.isSet(QStringLiteral("dry-run")))
        c.desk.db().tx([&](LocalDb::Tx&) {
            for (const Row& values : valid)
                c.clinic.savePatient(values);
        });
    print(QJsonObject{{"imported", valid.size()}, {"refused", refusedLines}});
    return 0;
}

} // namespace

int patients(Context& c, const QStringList& args) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("add")) return add(c, rest);
    if (sub == QLatin1String("search")) return search(c, rest);
    if (sub == QLatin1String("import")) return import(c, rest);
    return usage(QStringLiteral("usage: quorvel-desk patient add|search|import ..."));
}

} // namespace cli
