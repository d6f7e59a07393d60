// Shared plumbing of quorvel-desk's clinic commands: the acting Desk and Clinic, argument
// parsing with QCommandLineParser, one JSON value on standard output, and the exit codes
// (0 done, 1 refused with {"error": message}, 2 usage error with the message on stderr).
#pragma once

#include "clinic/core/repo/clinic.h"
#include "desk/core/desk/desk.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace cli {

struct Context {
    Desk& desk;
    Clinic& clinic;
};

void print(const QJsonValue& value);
// Writes the message to standard error and answers 2.
int usage(const QString& message);
// Prints {"error": message} and answers 1.
int refused(const QString& message);

// A parser for one command knowing --as and the given options; `command` is its usage line
// (for example "patient search TEXT [--limit N]").
// Parses `args` (the words after the command); on failure reports a usage error.
struct Parser {
    QCommandLineParser p;
    QString command;
    explicit Parser(const QString& command, const QList<QCommandLineOption>& options,
                    const QString& positional = {});
    // false when the words do not parse or the positional count is outside [min, max].
    bool parse(const QStringList& args, int minPositional = 0, int maxPositional = 0);
    [[nodiscard]] QString value(const QString& name) const { return p.value(name); }
    [[nodiscard]] bool isSet(const QString& name) const { return p.isSet(name); }
    [[nodiscard]] QStringList values(const QString& name) const { return p.values(name); }
    [[nodiscard]] QStringList positional() const { return p.positionalArguments(); }
    // The parser's complaint or the command's usage line, as a usage error.
    int fail(const QString& why = {}) const;
};

QCommandLineOption opt(const QString& name, const QString& valueName = QStringLiteral("VALUE"));

// "YYYY-MM-DD HH:MM" in local time.
[[nodiscard]] std::optional<QDateTime> localTime(const QString& text);
[[nodiscard]] std::optional<double> number(const QString& text);
[[nodiscard]] QJsonObject rowJson(const Row& row);
[[nodiscard]] QJsonArray rowsJson(const Rows& rows);
// Whether `table` holds a live row `id`.
[[nodiscard]] bool exists(LocalDb& db, const QString& table, const QString& id);

// Command groups; `args` are the words after the group's name.
int patients(Context& c, const QStringList& args);
int services(Context& c, const QStringList& args);
int appointments(Context& c, const QString& command, const QStringList& args);
int visits(Context& c, const QStringList& args);
int money(Context& c, const QString& command, const QStringList& args);
int exportTables(Context& c, const QStringList& args);
// prescribe, report add.
int records(Context& c, const QString& command, const QStringList& args);
// pregnancy add|end, vaccine give.
int care(Context& c, const QString& command, const QStringList& args);
// patient show ID: the whole file as one JSON object.
int patientShow(Context& c, const QStringList& args);
// pdf prescription|invoice|report|plan; needs a QGuiApplication.
int pdf(Context& c, const QStringList& args);
// dental add|chart|plan|done|undo|bill.
int dentalCommands(Context& c, const QStringList& args);
// pdf plan --patient ID FILE (the words after "plan").
int pdfPlan(Context& c, const QStringList& args);

} // namespace cli
