// The panels of the visit screen that come with the clinic's modules (the dental chart of
// the visit, where work done today carries the visit). The screen builds, from this one
// list, the panels that apply to the clinic and the patient, in the order of their `order`,
// between the allergy banner and the vital signs. A new panel is one entry in visitPanels(),
// at the clinic's entry (entry/clinic_registry.cpp); the screen itself does not change.
#pragma once

#include "desk/core/util/values.h"

#include <QList>
#include <QString>
#include <functional>

class Clinic;
class QWidget;

namespace visitOrder {
inline constexpr int dental = 10;
inline constexpr int pregnancy = 20;
} // namespace visitOrder

struct VisitPanel {
    QString id;
    int order = 0;
    // Whether the panel applies to this clinic and patient; none means always.
    std::function<bool(const Clinic& clinic, const Row& patient)> applies;
    // Builds the panel of the visit `visitId` for the patient row; the screen owns it.
    std::function<QWidget*(Clinic& clinic, const Row& patient, const QString& visitId)> build;
};

// The panels, in any order (the screen sorts them by `order`); defined at the clinic's entry.
[[nodiscard]] QList<VisitPanel>& visitPanels();

// The panels that apply to this clinic and patient, sorted by `order`.
[[nodiscard]] QList<VisitPanel> visitPanelsFor(const Clinic& clinic, const Row& patient);
