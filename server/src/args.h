// A minimal reader of "--name value", "--name=value" and "--flag" command-line options.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class Args final {
public:
    // `flags` are options without a value; every other "--x" takes one.
    Args(const QStringList& args, const QStringList& flags);

    [[nodiscard]] std::optional<QString> value(const QString& name) const;
    [[nodiscard]] QString value(const QString& name, const QString& fallback) const;
    [[nodiscard]] QStringList values(const QString& name) const;
    [[nodiscard]] bool flag(const QString& name) const;
    [[nodiscard]] const QStringList& positional() const { return m_positional; }
    // Names given on the command line that are not in `known`.
    [[nodiscard]] QStringList unknown(const QStringList& known) const;
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    QHash<QString, QStringList> m_values;
    QStringList m_flags;
    QStringList m_positional;
    QString m_error;
};
