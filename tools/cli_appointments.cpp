// quorvel-desk book | walk-in | arrive | set-status | reschedule | day: the appointment book
// and the day's queue through the Clinic repository.
#include "desk_cli.h"

#include <cmath>

namespace cli {

namespace {

// Turns the appointment commands into calls on the Clinic repository and prints the outcome as
// JSON. appointments() picks the handler by command name; the handler parses its own arguments and
// answers through p.fail() before the repository is touched when they don't fit. walk-in, arrive
// and set-status then read the row back through apptJson, so the printed status and queue number
// are the stored ones, not the arguments. kStatuses is both the list set-status accepts and the
// choices its usage text shows, so a status added here appears in both.
const QStringList kStatuses{"booked", "arrived", "in_room", "done", "no_show", "cancelled"};

QJsonObject apptJson(Context& c, const QString& id) {
    // A row that is not found becomes an empty one, so the answer still has its three keys. A
    // missing queue number is printed as null, which keeps "no number" apart from a real one.
    const Row r = c.desk.db().find("cl_appointments", id).value_or(Row{});
    return {{"id", id},
            {"status", util::s(r.value("status"))},
            {"queue_no", r.value("queue_no").isNull() ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(util::i(r.value("queue_no")))}};
}

int book(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("book --patient ID --at \"YYYY-MM-DD HH:MM\" [--service ID] "
                            "[--notes T]"),
             {opt("patient", "ID"), opt("at", "TIME"), opt("service", "ID"), opt("notes", "T")});
    // The parser treats --patient and --at as ordinary options, so their presence has to be
    // checked by hand.
    if (!p.parse(args) || !p.isSet("patient") || !p.isSet("at")) return p.fail();
    const auto at = localTime(p.value("at"));
    if (!at) return p.fail(QStringLiteral("--at takes \"YYYY-MM-DD HH:MM\""));
    print(QJsonObject{
        {"id", c.clinic.book(p.value("patient"), *at, p.value("notes"), p.value("service"))}});
    return 0;
}

int walkIn(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("walk-in --patient ID"), {opt("patient", "ID")});
    if (!p.parse(args) || !p.isSet("patient")) return p.fail();
    print(apptJson(c, c.clinic.walkIn(p.value("patient"))));
    return 0;
}

int arrive(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("arrive ID"), {}, QStringLiteral("ID"));
    if (!p.parse(args, 1, 1)) return p.fail();
    const QString id = p.positional().first();
    c.clinic.arrive(id);
    print(apptJson(c, id));
    return 0;
}

int setStatus(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("set-status ID ") + kStatuses.join(QLatin1Char('|')), {},
             QStringLiteral("ID STATUS"));
    if (!p.parse(args, 2, 2)) return p.fail();
    const QString id = p.positional().at(0), status = p.positional().at(1);
    // The match is exact and case-sensitive: "done" passes, "Done" is refused before the
    // repository sees it.
    if (!kStatuses.contains(status)) return p.fail(QStringLiteral("unknown status ") + status);
    c.clinic.setStatus(id, status);
    print(apptJson(c, id));
    return 0;
}

int reschedule(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("reschedule ID --at \"YYYY-MM-DD HH:MM\" --minutes M"),
             {opt("at", "TIME"), opt("minutes", "M")}, QStringLiteral("ID"));
    if (!p.parse(args, 1, 1) || !p.isSet("at") || !p.isSet("minutes")) return p.fail();
    const auto at = localTime(p.value("at"));
    const auto minutes = number(p.value("minutes"));
    // The value is converted to int below, and infinity or NaN has no int to become, so a number
    // that is not finite is refused here.
    if (!at || !minutes || !std::isfinite(*minutes))
        return p.fail(QStringLiteral("--at takes \"YYYY-MM-DD HH:MM\" and "
                                     "--minutes a number"));
    const Clinic::Moved moved =
        c.clinic.reschedule(p.positional().first(), *at, int(util::i(*minutes)));
    // An empty optional becomes null, so "clash" and "error" are both in the output whatever
    // happened.
    const auto text = [](const std::optional<QString>& v) {
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
    };
    print(QJsonObject{{"clash", text(moved.clash)}, {"error", text(moved.error)}});
    // A clash alone still exits with 0: the caller must read "clash" to notice it. The exit code
    // is 1 just when the repository gave an error.
    return moved.error ? 1 : 0;
}

int day(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("day [YYYY-MM-DD]"), {}, QStringLiteral("DATE"));
    if (!p.parse(args, 0, 1)) return p.fail();
    QDate date = QDate::currentDate();
    if (!p.positional().isEmpty()) {
        // A day the calendar lacks, such as 30 February, gives an invalid date and is refused like
        // a misspelt one.
        date = QDate::fromString(p.positional().first(), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) return p.fail(QStringLiteral("the day is written YYYY-MM-DD"));
    }
    print(rowsJson(c.clinic.day(date)));
    return 0;
}

} // namespace

int appointments(Context& c, const QString& command, const QStringList& args) {
    if (command == QLatin1String("book")) return book(c, args);
    if (command == QLatin1String("walk-in")) return walkIn(c, args);
    if (command == QLatin1String("arrive")) return arrive(c, args);
    if (command == QLatin1String("set-status")) return setStatus(c, args);
    if (command == QLatin1String("reschedule")) return reschedule(c, args);
    // Whatever name is left is taken as day, so a new command needs its own test above this line.
    return day(c, args);
}

} // namespace cli
