// Rules about clinic rows shared by push, pull and the web pages: which tables only
// doctors may write, how stored rows are read, and how money is rounded.
#pragma once

#include "store.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace rows {

// Tables that only an "owner" or "manager" may write.
bool doctorsOnly(const QString& table);

// The current stored row, or nullopt when absent or deleted.
std::optional<QJsonObject> current(Store& store, qint64 workspaceId, const QString& table,
                                   const QString& id);

// Rounds money the way the workstation does for the currency.
double roundMoney(double value, const QString& currency);

} // namespace rows
