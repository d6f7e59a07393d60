// quorvel-desk dental add | chart | plan | done | undo | bill, and pdf plan: the dental
// chart and the treatment plan through the same DentalWork operations as the chart screen.
#include "clinic/core/dental/dental_model.h"
#include "clinic/core/dental/dental_work.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/print/plan_pdf.h"
#include "desk_cli.h"

#include <QJsonArray>
#include <QSaveFile>

namespace cli {

namespace {

// Runs the dental subcommands and the treatment plan PDF. dentalCommands picks the handler, which
// checks its options and hands the work to DentalWork; results are printed as JSON, and the only
// state shared between commands is the clinic data reached through the context. A plan grows
// through add, moves on through done and undo, and is read by chart, plan and pdfPlan. The text
// helper reads a column as a string, which the handlers use to tell an empty deleted_at from a set
// one.
QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// The tooth numbers of --tooth, or none when one is not a whole number.
std::optional<QList<int>> teethOf(const QStringList& values) {
    // One bad value rejects the whole list: "16" and " 17 " give 16 and 17, while "16" and "x"
    // give none. No values at all give an empty list, which is not an error, so entries without a
    // tooth can pass. Only the number format is checked here, not whether such a tooth exists.
    QList<int> teeth;
    for (const QString& v : values) {
        bool ok = false;
        const int t = v.trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
        teeth << t;
    }
    return teeth;
}

// Builds one DentalWork::Entry from the options and writes it with a single addDental call at the
// end, so a bad option found on the way leaves nothing written.
int add(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("dental add --patient ID --code CODE --status planned|done|existing "
                            "[--tooth N]... [--faces TOOTH:LETTERS]... [--surfaces LETTERS] "
                            "[--jaw upper|lower|both] [--price P] [--visit ID]"),
             {opt("patient", "ID"), opt("code", "CODE"), opt("status", "STATUS"), opt("tooth", "N"),
              opt("faces", "TOOTH:LETTERS"), opt("surfaces", "LETTERS"), opt("jaw", "JAW"),
              opt("price", "P"), opt("visit", "ID")});
    if (!p.parse(args) || !p.isSet("patient") || !p.isSet("code") || !p.isSet("status"))
        return p.fail();
    const QString status = p.value("status");
    if (status != QLatin1String("planned") && status != QLatin1String("done") &&
        status != QLatin1String("existing"))
        return p.fail(QStringLiteral("--status takes planned, done or existing"));
    const QString jaw = p.isSet("jaw") ? p.value("jaw") : QStringLiteral("both");
    if (jaw != QLatin1String("both") && jaw != QLatin1String("upper") &&
        jaw != QLatin1String("lower"))
        return p.fail(QStringLiteral("--jaw takes upper, lower or both"));
    const auto teeth = teethOf(p.values("tooth"));
    if (!teeth) return p.fail(QStringLiteral("--tooth takes a tooth number (FDI)"));
    DentalWork::Entry e;
    e.patientId = p.value("patient");
    e.teeth = *teeth;
    e.code = p.value("code");
    e.status = status;
    e.jaw = jaw;
    e.visitId = p.value("visit");
    // Without --price the entry keeps its default price, so leaving the option out is not the same
    // as passing 0.
    if (p.isSet("price")) {
        const auto price = number(p.value("price"));
        if (!price) return p.fail(QStringLiteral("--price takes a number"));
        e.price = *price;
    }
    // --surfaces applies to every tooth, --faces to one: as the chart's chips and picks.
    const QString all = p.value("surfaces").toUpper();
    // Each listed tooth gets an entry even when --surfaces is absent; its letters are then empty.
    for (const int t : e.teeth)
        e.faces.insert(t, all);
    for (const QString& f : p.values("faces")) {
        const QStringList parts = f.split(QLatin1Char(':'));
        bool ok = false;
        const int t = parts.value(0).toInt(&ok);
        // Exactly one colon is needed: "16" and "16:M:O" are refused, and so is "x:M" because the
        // tooth is not a number.
        if (parts.size() != 2 || !ok)
            return p.fail(QStringLiteral("--faces takes TOOTH:LETTERS, for example 16:MO"));
        // Letters are appended to those from --surfaces, not put in their place: --tooth 16
        // --surfaces o --faces 16:m ends as "OM" for tooth 16. A repeated --faces for the same
        // tooth adds up in the same way.
        e.faces[t] += parts.value(1).toUpper();
    }
    print(QJsonObject{{"written", DentalWork::addDental(c.clinic, e)}});
    return 0;
}

int chart(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("dental chart --patient ID"), {opt("patient", "ID")});
    if (!p.parse(args) || !p.isSet("patient")) return p.fail();
    const auto patient = c.clinic.patient(p.value("patient"));
    // A patient row with deleted_at set is still found by the lookup, so it is tested here and
    // answered like an unknown id.
    if (!patient || !text(*patient, "deleted_at").isEmpty())
        return refused(QStringLiteral("المريض غير موجود."));
    // The patient's age, taken from the birth date, chooses the view of the chart.
    const QString view =
        dental::viewForAge(Clinic::age(patient->value(QStringLiteral("birth_date"))));
    print(dental::chartModel(view, {}, DentalWork::items(c.clinic, p.value("patient"))));
    return 0;
}

int plan(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("dental plan --patient ID"), {opt("patient", "ID")});
    if (!p.parse(args) || !p.isSet("patient")) return p.fail();
    const QString id = p.value("patient");
    if (!c.clinic.patient(id)) return refused(QStringLiteral("المريض غير موجود."));
    const DentalWork::PlanView view =
        DentalWork::planView(DentalWork::items(c.clinic, id), DentalWork::openPlan(c.clinic, id));
    // Having no open plan is a normal answer, not a refusal: plan is null, items is empty, total
    // is 0, and the sum and discount keys are left out.
    if (!view.plan) {
        print(QJsonObject{{"plan", QJsonValue::Null}, {"items", QJsonArray{}}, {"total", 0}});
        return 0;
    }
    QJsonArray items;
    for (const Row& item : view.items) {
        QJsonObject o = rowJson(item);
        // The title is not a stored column; it is worked out from the item and added to the JSON
        // copy only.
        o.insert("title", dental::dentalTitle(item));
        items.append(o);
    }
    print(QJsonObject{{"plan", rowJson(*view.plan)},
                      {"items", items},
                      {"sum", view.sum},
                      {"discount", view.discount},
                      {"total", view.total()}});
    return 0;
}

// Serves both done and undo, which differ in the parser and in the DentalWork call. --visit is
// declared for done alone, so undo does not offer it.
int item(Context& c, const QString& sub, const QStringList& args) {
    const bool done = sub == QLatin1String("done");
    Parser p(done ? QStringLiteral("dental done ITEM_ID [--visit ID]")
                  : QStringLiteral("dental undo ITEM_ID"),
             done ? QList<QCommandLineOption>{opt("visit", "ID")} : QList<QCommandLineOption>{},
             QStringLiteral("ITEM_ID"));
    if (!p.parse(args, 1, 1)) return p.fail();
    const QString id = p.positional().first();
    if (done)
        DentalWork::dentalDone(c.clinic, id, p.value("visit"));
    else
        DentalWork::dentalUndo(c.clinic, id);
    // The item is read again because the operation may have changed or removed it. A missing row
    // and one with deleted_at set both print as "removed"; otherwise the stored status is shown.
    const auto row = c.desk.db().find(QStringLiteral("cl_dental_items"), id);
    print(QJsonObject{{"id", id},
                      {"status", row && text(*row, "deleted_at").isEmpty()
                                     ? QJsonValue(text(*row, "status"))
                                     : QJsonValue(QStringLiteral("removed"))}});
    return 0;
}

int bill(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("dental bill --patient ID [--method M] [--paid X] [--visit ID]"),
             {opt("patient", "ID"), opt("method", "M"), opt("paid", "X"), opt("visit", "ID")});
    if (!p.parse(args) || !p.isSet("patient")) return p.fail();
    // Stays empty unless --paid is given, so that DentalWork can tell "not stated" from a payment
    // of 0.
    std::optional<double> paid;
    if (p.isSet("paid")) {
        paid = number(p.value("paid"));
        if (!paid) return p.fail(QStringLiteral("--paid takes a number"));
    }
    const QString method = p.isSet("method") ? p.value("method") : QStringLiteral("cash");
    print(QJsonObject{{"invoice_id", DentalWork::dentalBill(c.clinic, p.value("patient"), method,
                                                            paid, p.value("visit"))}});
    return 0;
}

} // namespace

int dentalCommands(Context& c, const QStringList& args) {
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("add")) return add(c, rest);
    if (sub == QLatin1String("chart")) return chart(c, rest);
    if (sub == QLatin1String("plan")) return plan(c, rest);
    // Both words share one handler, which needs sub to know which way to go.
    if (sub == QLatin1String("done") || sub == QLatin1String("undo")) return item(c, sub, rest);
    if (sub == QLatin1String("bill")) return bill(c, rest);
    return usage(QStringLiteral("usage: quorvel-desk dental add|chart|plan|done|undo|bill ..."));
}

int pdfPlan(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("pdf plan --patient ID FILE"), {opt("patient", "ID")},
             QStringLiteral("FILE"));
    if (!p.parse(args, 1, 1) || !p.isSet("patient")) return p.fail();
    const QByteArray pdf = planPdf(c.clinic, p.value("patient"));
    const QString path = p.positional().first();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves an existing file at that path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        return refused(QStringLiteral("تعذّر حفظ الملف: ") + file.errorString());
    print(QJsonObject{{"file", path}, {"size", qint64(pdf.size())}});
    return 0;
}

} // namespace cli
