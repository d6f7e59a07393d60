// The clinic's after-synchronisation hook.
#pragma once

#include <QCoroTask>

class Desk;

// Arrival alerts for doctors, "ready to bill" alerts for the reception; each raised once.
QCoro::Task<void> clinicAlerts(Desk& desk);
