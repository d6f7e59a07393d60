// quorvel-desk charge | payment: invoices and payments through the Clinic repository.
#include "desk_cli.h"

namespace cli {

namespace {

// A payment method code the workspace knows: its own list or the four fixed ones.
bool knownMethod(Context& c, const QString& code) {
    for (const auto& m : c.clinic.methods())
        if (m.first == code) return true;
    // The fixed codes pass even when the workspace's own list leaves them out.
    return QStringList{"cash", "sham_cash", "card", "bank"}.contains(code);
}

// Checks the patient, the lines, the method and the amounts before the one call that stores
// anything, so a refused argument leaves no half-made invoice.
int charge(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("charge --patient ID --line \"NAME|QTY|PRICE[|SERVICE_ID]\"... "
                            "[--method M] [--paid X] [--discount D] [--visit ID] [--appt ID]"),
             {opt("patient", "ID"), opt("line", "LINE"), opt("method", "M"), opt("paid", "X"),
              opt("discount", "D"), opt("visit", "ID"), opt("appt", "ID")});
    if (!p.parse(args) || !p.isSet("patient")) return p.fail();
    if (!exists(c.desk.db(), "cl_patients", p.value("patient")))
        return refused(QStringLiteral("المريض غير موجود."));
    Rows lines;
    // --line may be repeated, and the lines keep the order they were typed in. With no --line the
    // list goes to the repository empty.
    for (const QString& text : p.values("line")) {
        const QStringList parts = text.split(QLatin1Char('|'));
        // "Filling|2|15000" gives three parts: quantity 2, price 15000 and no service. The size
        // test must come first, because parts[1] and parts[2] exist only once it has passed. A "|"
        // inside the name would shift the fields.
        if (parts.size() < 3 || parts.size() > 4 || !number(parts[1]) || !number(parts[2]))
            return p.fail(QStringLiteral("a line is written \"NAME|QTY|PRICE[|SERVICE_ID]\""));
        // parts.value(3) gives an empty string when the service is left out, where parts[3] would
        // read past the end of the list.
        lines << Row{{"name", parts[0]},
                     {"qty", *number(parts[1])},
                     {"price", *number(parts[2])},
                     {"service_id", parts.value(3)}};
    }
    const QString method = p.isSet("method") ? p.value("method") : QStringLiteral("cash");
    if (!knownMethod(c, method)) return p.fail(QStringLiteral("unknown method ") + method);
    // Stays empty when --paid is not given, so the repository can tell "not said" from a payment
    // of 0. The discount needs no such difference and starts at 0.
    std::optional<double> paid;
    double discount = 0;
    // The assignment inside the test is meant: it stores the parsed amount, and the condition
    // holds when --paid was given but is not a number.
    if (p.isSet("paid") && !(paid = number(p.value("paid"))))
        return p.fail(QStringLiteral("--paid takes an amount"));
    if (p.isSet("discount")) {
        const auto d = number(p.value("discount"));
        if (!d) return p.fail(QStringLiteral("--discount takes an amount"));
        discount = *d;
    }
    const QString id = c.clinic.charge(p.value("patient"), lines, method, paid, p.value("visit"),
                                       p.value("appt"), discount);
    // The number, total and paid amount are read from the saved invoice, not worked out here from
    // the lines.
    const Row inv = c.desk.db().find("cl_invoices", id).value_or(Row{});
    print(QJsonObject{{"id", id},
                      {"number", util::i(inv.value("number"))},
                      {"total", util::n(inv.value("total"))},
                      {"paid", util::n(inv.value("paid"))}});
    return 0;
}

int payment(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("payment --patient ID --amount X [--method M] [--note T]"),
             {opt("patient", "ID"), opt("amount", "X"), opt("method", "M"), opt("note", "T")});
    if (!p.parse(args) || !p.isSet("patient") || !p.isSet("amount")) return p.fail();
    const auto amount = number(p.value("amount"));
    if (!amount) return p.fail(QStringLiteral("--amount takes an amount"));
    // The amount is parsed before this lookup, so a malformed one is reported first, even for an
    // unknown patient.
    if (!exists(c.desk.db(), "cl_patients", p.value("patient")))
        return refused(QStringLiteral("المريض غير موجود."));
    const QString method = p.isSet("method") ? p.value("method") : QStringLiteral("cash");
    if (!knownMethod(c, method)) return p.fail(QStringLiteral("unknown method ") + method);
    const QString id = c.clinic.payment(p.value("patient"), *amount, method, p.value("note"));
    print(QJsonObject{{"id", id}});
    return 0;
}

} // namespace

// Anything but "charge" is handled as a payment, so the caller must send just these two commands
// here.
int money(Context& c, const QString& command, const QStringList& args) {
    return command == QLatin1String("charge") ? charge(c, args) : payment(c, args);
}

} // namespace cli
