// Routes: how one screen opens another without including it. Each route is a name and a
// factory of the screen it opens for a row id; the table is filled at the clinic's entry
// (entry/clinic_registry.cpp), so a screen names where it goes and the entry knows how.
#pragma once

#include <QHash>
#include <QString>
#include <functional>

class Clinic;
class QWidget;

namespace clinicui {

namespace route {
inline constexpr char16_t patient[] = u"patient"; // the patient's screen, for a patient id
inline constexpr char16_t visit[] = u"visit";     // the visit screen, for a visit id
} // namespace route

// Builds the screen of a route for the row `id`.
using ScreenFactory = std::function<QWidget*(Clinic& clinic, const QString& id)>;

// The routes by name, defined at the clinic's entry.
[[nodiscard]] const QHash<QString, ScreenFactory>& routes();

// Pushes the screen of route `name` for `id` over the screen that holds `context`. Answers
// false, showing nothing, when no such route exists or `context` is in no navigation stack.
bool openRoute(QWidget* context, Clinic& clinic, const QString& name, const QString& id);

inline bool openPatient(QWidget* context, Clinic& clinic, const QString& patientId) {
    return openRoute(context, clinic, QString::fromUtf16(route::patient), patientId);
}
inline bool openVisit(QWidget* context, Clinic& clinic, const QString& visitId) {
    return openRoute(context, clinic, QString::fromUtf16(route::visit), visitId);
}

} // namespace clinicui
