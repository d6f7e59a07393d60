// The arguments the host hands the application module.
#pragma once

#include <QStringList>

// Every command-line argument after the program name; the module never sees the
// executable's own path.
[[nodiscard]] inline QStringList moduleArguments(const QStringList& commandLine) {
    return commandLine.mid(1);
}
