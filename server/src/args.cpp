// Command-line option reader over QCommandLineParser.
#include "args.h"

#include <QCommandLineParser>

// A parse failure leaves only the error set, with values, flags and positionals empty, so error()
// must be read before their absence means anything.
Args::Args(const QStringList& args, const QStringList& flags, const QStringList& options) {
    QCommandLineParser parser;
    // By default Qt would read "-name" as the bundled short options n, a, m and e; this mode
    // treats it as "--name".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QString& f : flags)
        parser.addOption(QCommandLineOption(f));
    for (const QString& o : options)
        parser.addOption(QCommandLineOption(o, QString(), QStringLiteral("value")));
    // The parser expects the program's name first.
    if (!parser.parse(QStringList{QStringLiteral("quorvel-server")} + args)) {
        m_error = parser.errorText();
        return;
    }
    for (const QString& o : options)
        if (parser.isSet(o)) m_values.insert(o, parser.values(o));
    for (const QString& f : flags)
        if (parser.isSet(f)) m_flags << f;
    m_positional = parser.positionalArguments();
}

std::optional<QString> Args::value(const QString& name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end() || it->isEmpty()) return std::nullopt;
    // With "--x a --x b" this gives "b", while values() gives both in the order typed.
    return it->last();
}

QString Args::value(const QString& name, const QString& fallback) const {
    // An explicit "--name=" stores an empty string, which counts as given, so the fallback is not
    // used.
    return value(name).value_or(fallback);
}

QStringList Args::values(const QString& name) const {
    return m_values.value(name);
}

bool Args::flag(const QString& name) const {
    return m_flags.contains(name);
}
