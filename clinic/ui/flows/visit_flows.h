// Starting a doctor's visit from any screen: the repository starts it (or continues the
// appointment's open visit) and the visit screen opens over the screen that asked.
#pragma once

#include <QString>

class Clinic;
class QWidget;

namespace clinicui {

// Starts a visit of `patientId` (for `apptId` when given) and opens its screen over the
// screen that holds `context`; a refusal shows its reason as a toast on `context`.
void startVisit(QWidget* context, Clinic& clinic, const QString& patientId,
                const QString& apptId = {});

} // namespace clinicui
