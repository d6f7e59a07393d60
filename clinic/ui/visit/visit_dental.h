// The place of the dental chart on the visit screen. The dental chart fills it: until then
// it gives no widget and the visit screen shows nothing there.
#pragma once

#include "desk/core/util/values.h"

#include <QString>

class Clinic;
class QWidget;

// The dental chart of `visitId` for `patient`, shown on the visit screen of a clinic with the
// dental module; none while the chart is not part of the build.
[[nodiscard]] QWidget* visitDentalChart(Clinic& clinic, const Row& patient, const QString& visitId);
