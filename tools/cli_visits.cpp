// quorvel-desk visit start | finish | allergy-classes: visits and the classes of drugs the
// prescription's allergy check knows, through the Clinic repository.
#include "desk_cli.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace cli {

int visits(Context& c, const QStringList& args) {
    const QString sub = args.value(0);
    if (sub == QLatin1String("start")) {
        Parser p(QStringLiteral("visit start --patient ID [--appt ID]"),
                 {opt("patient", "ID"), opt("appt", "ID")});
        // The parser does not enforce --patient, so its presence is tested here; a stray
        // positional word fails too, as parse() defaults to a maximum of 0.
        if (!p.parse(args.mid(1)) || !p.isSet("patient")) return p.fail();
        // Both ids are looked up before startVisit runs, so an unknown one ends with exit code 1
        // and no visit is begun. The appointment is checked only when --appt was given.
        if (!exists(c.desk.db(), "cl_patients", p.value("patient")))
            return refused(QStringLiteral("المريض غير موجود."));
        if (p.isSet("appt") && !exists(c.desk.db(), "cl_appointments", p.value("appt")))
            return refused(QStringLiteral("الموعد غير موجود."));
        print(QJsonObject{{"id", c.clinic.startVisit(p.value("patient"), p.value("appt"))}});
        return 0;
    }
    if (sub == QLatin1String("finish")) {
        Parser p(QStringLiteral("visit finish ID"), {}, QStringLiteral("ID"));
        if (!p.parse(args.mid(1), 1, 1)) return p.fail();
        const QString id = p.positional().first();
        if (!exists(c.desk.db(), "cl_visits", id))
            return refused(QStringLiteral("الزيارة غير موجودة."));
        c.clinic.finishVisit(id);
        // The status is read back from the table after finishVisit, so the output shows what is
        // stored. Dereferencing find() relies on the exists() check above having found the row.
        print(QJsonObject{{"id", id},
                          {"status", util::s(c.desk.db().find("cl_visits", id)->value("status"))}});
        return 0;
    }
    if (sub == QLatin1String("allergy-classes")) {
        Parser p(QStringLiteral("visit allergy-classes [--set FILE]"), {opt("set", "FILE")});
        if (!p.parse(args.mid(1))) return p.fail();
        // Without --set this command only reads. With it, the new list is stored first, so the
        // print at the end shows the classes as they stand after the change.
        if (p.isSet("set")) {
            QFile file(p.value("set"));
            if (!file.open(QIODevice::ReadOnly))
                return usage(QStringLiteral("cannot read ") + p.value("set"));
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            // Valid JSON is not enough: {"a": 1} parses but is turned away because the outermost
            // value must be a list. An empty file fails as a parse error, while [] is accepted and
            // passed on as an empty list. The elements themselves are not examined here.
            if (error.error != QJsonParseError::NoError || !doc.isArray())
                return usage(QStringLiteral("--set takes a file holding a JSON list of classes"));
            c.clinic.setAllergyClasses(doc.array());
        }
        print(QJsonObject{{"classes", AllergyRule::toJson(c.clinic.allergyClasses())}});
        return 0;
    }
    return usage(QStringLiteral("usage: quorvel-desk visit start|finish|allergy-classes ..."));
}

} // namespace cli
