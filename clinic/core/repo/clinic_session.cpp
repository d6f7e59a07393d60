/*
 * Forwards each question to the Desk held by reference, so nothing is cached here and the Desk
 * must outlive this object.
 */
#include "clinic/core/repo/clinic_session.h"

#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"

bool ClinicSession::isDoctor() const {
    return m_desk.isDoctor();
}

bool ClinicSession::can(const QString& permission) const {
    return m_desk.can(permission);
}

QString ClinicSession::memberName() const {
    return m_desk.userName();
}

QString ClinicSession::clinicName() const {
    return m_desk.wsName();
}

QString ClinicSession::dialCode() const {
    const QString code = util::s(m_desk.account().value(QStringLiteral("dial_code")).toVariant());
    // Only an empty code falls back; any other value is returned unchecked.
    return code.isEmpty() ? QStringLiteral("963") : code;
}
