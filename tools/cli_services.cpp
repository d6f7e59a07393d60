// quorvel-desk service add: one service of the price list, through the editor's rules.
#include "desk_cli.h"

namespace cli {

// Adds one service to the price list. Price, minutes and kind are checked here first, and only
// then do the fields go to Clinic::saveService, whose id is printed. Malformed input therefore
// ends with exit code 2 before anything is written, while a ClinicError from the repository passes
// through to the caller, which reports it with exit code 1.
int services(Context& c, const QStringList& args) {
    if (args.value(0) != QLatin1String("add"))
        return usage(QStringLiteral("usage: quorvel-desk service add ..."));
    Parser p(QStringLiteral("service add --name N --price P [--minutes M] [--kind K] [--code C]"),
             {opt("name"), opt("price"), opt("minutes"), opt("kind"), opt("code")});
    if (!p.parse(args.mid(1)) || !p.isSet("name") || !p.isSet("price")) return p.fail();
    const auto price = number(p.value("price"));
    if (!price || *price < 0) return p.fail(QStringLiteral("--price takes an amount"));
    Row fields{{"name", p.value("name")}, {"price", *price}};
    // An option that is left out adds no key, so the row differs from one that carries 0 minutes.
    if (p.isSet("minutes")) {
        const auto minutes = number(p.value("minutes"));
        if (!minutes || *minutes < 0) return p.fail(QStringLiteral("--minutes takes a number"));
        fields.insert("minutes", *minutes);
    }
    if (p.isSet("kind")) {
        if (!Clinic::serviceKinds().contains(p.value("kind")))
            return p.fail(QStringLiteral("--kind takes one of ") +
                          Clinic::serviceKinds().join(QLatin1Char(' ')));
        fields.insert("kind", p.value("kind"));
    }
    if (p.isSet("code")) fields.insert("code", p.value("code"));
    print(QJsonObject{{"id", c.clinic.saveService(fields)}});
    return 0;
}

} // namespace cli
