// quorvel-desk: parsing, printing and value helpers shared by the command groups.
#include "desk_cli.h"

#include "desk/core/db/local_db.h"
#include "desk/core/util/text.h"

#include <QJsonDocument>
#include <cstdio>

namespace cli {

// Turns command words into checked values and results into output. A command group builds a
// Parser, calls parse and, on false, returns fail, which goes through usage to standard error with
// code 2. Results leave through print as one compact JSON line, where a value that is neither
// array nor object comes out as {}.
void print(const QJsonValue& value) {
    const QByteArray text = value.isArray()
                                ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    std::fputs(text.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usage(const QString& message) {
    std::fprintf(stderr, "quorvel-desk: %s\n", message.toUtf8().constData());
    return 2;
}

int refused(const QString& message) {
    print(QJsonObject{{"error", message}});
    return 1;
}

QCommandLineOption opt(const QString& name, const QString& valueName) {
    return QCommandLineOption(name, name, valueName);
}

Parser::Parser(const QString& usageLine, const QList<QCommandLineOption>& options,
               const QString& positionalName)
    : command(usageLine) {
    // By default Qt reads -price as a bundle of one-letter options; this mode reads it like
    // --price.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // actAs has already used --as, but the word is still in the arguments, and an undeclared
    // option would fail the parse.
    p.addOption(opt(QStringLiteral("as"), QStringLiteral("EMAIL")));
    p.addOptions(options);
    if (!positionalName.isEmpty()) p.addPositionalArgument(positionalName, positionalName);
}

bool Parser::parse(const QStringList& args, int minPositional, int maxPositional) {
    // QCommandLineParser skips the first item as the program name, so one is put in front to keep
    // the first real word.
    if (!p.parse(QStringList{QStringLiteral("quorvel-desk")} + args)) return false;
    const auto n = p.positionalArguments().size();
    return n >= minPositional && n <= maxPositional;
}

int Parser::fail(const QString& why) const {
    // Qt has no error text for a missing required option or a wrong positional count; only the
    // usage line is shown then.
    const QString reason = !why.isEmpty() ? why : p.errorText();
    return usage((reason.isEmpty() ? QString() : reason + QStringLiteral("\n")) +
                 QStringLiteral("usage: quorvel-desk ") + command);
}

std::optional<QDateTime> localTime(const QString& text) {
    const QDateTime t = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!t.isValid()) return std::nullopt;
    return t;
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = util::latinDigits(text.trimmed()).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QJsonObject rowJson(const Row& row) {
    QJsonObject o;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key() == QLatin1String("_dirty")) continue;
        o.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    return o;
}

QJsonArray rowsJson(const Rows& rows) {
    QJsonArray a;
    for (const auto& r : rows)
        a.append(rowJson(r));
    return a;
}

bool exists(LocalDb& db, const QString& table, const QString& id) {
    const auto row = db.find(table, id);
    if (!row) return false;
    // In a table without deleted_at a found row is live; otherwise it is live only while that
    // field is empty.
    return !row->contains(QStringLiteral("deleted_at")) ||
           util::s(row->value(QStringLiteral("deleted_at"))).isEmpty();
}

} // namespace cli
