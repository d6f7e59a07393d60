// The server's command lines, read by QCommandLineParser: "--name value", "--name=value" and
// "--flag". Every option a command takes is declared; anything else is a usage error.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class Args final {
public:
    // `flags` are options without a value, `options` those that take one (and may repeat).
    Args(const QStringList& args, const QStringList& flags, const QStringList& options);

    [[nodiscard]] std::optional<QString> value(const QString& name) const;
    [[nodiscard]] QString value(const QString& name, const QString& fallback) const;
    [[nodiscard]] QStringList values(const QString& name) const;
    [[nodiscard]] bool flag(const QString& name) const;
    [[nodiscard]] const QStringList& positional() const { return m_positional; }
    // Why the command line could not be read (an unknown option, a missing value), or empty.
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    QHash<QString, QStringList> m_values;
    QStringList m_flags;
    QStringList m_positional;
    QString m_error;
};
