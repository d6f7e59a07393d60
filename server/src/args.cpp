// Command-line option reader.
#include "args.h"

Args::Args(const QStringList& args, const QStringList& flags) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            m_positional << a;
            continue;
        }
        QString name = a.mid(2);
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            m_values[name.left(eq)] << name.mid(eq + 1);
        } else if (flags.contains(name)) {
            m_flags << name;
        } else if (i + 1 < args.size()) {
            m_values[name] << args[++i];
        } else {
            m_error = QStringLiteral("missing value for --") + name;
        }
    }
}

std::optional<QString> Args::value(const QString& name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end() || it->isEmpty()) return std::nullopt;
    return it->last();
}

QString Args::value(const QString& name, const QString& fallback) const {
    return value(name).value_or(fallback);
}

QStringList Args::values(const QString& name) const {
    return m_values.value(name);
}

bool Args::flag(const QString& name) const {
    return m_flags.contains(name);
}

QStringList Args::unknown(const QStringList& known) const {
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        if (!known.contains(it.key())) out << it.key();
    for (const QString& f : m_flags)
        if (!known.contains(f)) out << f;
    return out;
}
