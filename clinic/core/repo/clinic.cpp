// Clinic repository.
#include "clinic/core/repo/clinic.h"

#include "desk/core/desk/desk.h"

bool Clinic::has(const QString& code) const {
    return m_desk.modules().contains(code);
}
