// Clinic repository.
#include "repo/clinic.h"

#include "desk/desk.h"

// Asks the desk on each call; nothing is cached here.
bool Clinic::has(const QString& code) const {
    return m_desk.modules().contains(code);
}
