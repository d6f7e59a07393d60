// The visit screen's dental chart slot, empty until the dental chart is built.
#include "clinic/ui/visit/visit_dental.h"

QWidget* visitDentalChart(Clinic&, const Row&, const QString&) {
    return nullptr;
}
