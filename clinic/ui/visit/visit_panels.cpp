// Choosing the visit screen's panels for one patient from the registry.
#include "clinic/ui/visit/visit_panels.h"

#include <algorithm>

QList<VisitPanel> visitPanelsFor(const Clinic& clinic, const Row& patient) {
    QList<VisitPanel> out;
    for (const VisitPanel& p : visitPanels())
        if (!p.applies || p.applies(clinic, patient)) out << p;
    std::stable_sort(out.begin(), out.end(),
                     [](const VisitPanel& a, const VisitPanel& b) { return a.order < b.order; });
    return out;
}
