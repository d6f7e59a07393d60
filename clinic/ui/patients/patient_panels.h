// The panels of a patient's file that come with the clinic's modules and doctors' tools
// (dental chart, periodontal chart, medical reports, pregnancy, vaccinations, attachments).
// PatientScreen lays out the main column from this one list: it asks each panel whether it
// applies to the patient and builds the ones that do, in the order of their `order`, around
// its own visits panel and account panel. A new panel is one entry in patientPanels(), at
// the clinic's entry (entry/clinic_registry.cpp); the screen itself does not change.
#pragma once

#include "desk/core/util/values.h"

#include <QList>
#include <QString>
#include <functional>

class Clinic;
class QWidget;

// Places in the main column, top to bottom. The screen's own panels stand at `visits` and
// `account`; the others are the places kept for the panels of this list.
namespace panelOrder {
inline constexpr int dental = 10;
inline constexpr int perio = 20;
inline constexpr int reports = 30;
inline constexpr int pregnancy = 40;
inline constexpr int vaccines = 50;
inline constexpr int visits = 60; // the screen's visits panel
inline constexpr int files = 70;
inline constexpr int account = 100; // the screen's account panel, last
} // namespace panelOrder

struct PatientPanel {
    QString id;
    int order = 0;
    // Shown to doctors only (owner or manager); every panel of this list so far is.
    bool doctorsOnly = true;
    // Whether the panel applies to this clinic and patient (a module is on, the patient's
    // gender or age); none means always.
    std::function<bool(const Clinic& clinic, const Row& patient)> applies;
    // Builds the panel for the patient row; the screen owns the widget.
    std::function<QWidget*(Clinic& clinic, const Row& patient)> build;
};

// The panels, in any order (the screen sorts them by `order`); defined at the clinic's entry.
[[nodiscard]] QList<PatientPanel>& patientPanels();

// The panels of the main column for this patient, sorted by `order`, without the ones that
// do not apply or are for doctors only when `doctor` is false.
[[nodiscard]] QList<PatientPanel> panelsFor(const Clinic& clinic, const Row& patient, bool doctor);

// A patient's age for the panels that depend on it: 99 when the birth date is unreadable.
[[nodiscard]] int panelAge(const Row& patient);
