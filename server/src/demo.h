// The demo seed: one account with two workspaces, its members, settings, notices, a
// release and the drug catalogue.
#pragma once

#include <QStringList>

namespace demo {

// The "demo" subcommand; returns the exit code.
int run(const QStringList& args);

} // namespace demo
