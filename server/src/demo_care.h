// The demo's care records, for a dental clinic with the pregnancy and vaccines modules:
// periodontal charts of some adults (an initial exam and a re-evaluation that shows the
// gums improving), pregnancies at different weeks and one ended, and infants and children
// whose vaccination records put doses in every state. Rows of the workstations' push format.
#pragma once

#include "demo_clinic.h"

#include <QJsonArray>
#include <QJsonObject>

namespace demo {

// One push body {"tables": {...}} for the clinic's stored `patients` (new infants' files
// numbered after them).
[[nodiscard]] QJsonObject careRows(const ClinicPlan& plan, const QJsonArray& patients);

} // namespace demo
