// Clinic repository: who may do what, and ids that must exist and belong together. Every
// caller (the screens, the command line, later callers) meets the same checks here; the
// screens only hide what a member cannot do.
#include "clinic/core/repo/clinic.h"

#include "desk/core/desk/desk.h"
#include "desk/core/desk/member_state.h"

// Guards the repository's operations by throwing ClinicError with a message for the user. One
// check concerns the caller and runs from the general to the particular: linked workstation,
// signed-in user, active membership, then the right to the kind of work. The others concern ids
// and share one lookup that treats a deleted row as absent. They return nothing or the row on
// success, so an operation calls them before it writes.
void Clinic::_require(Work work) const {
    if (m_desk.stage() == Stage::setup)
        throw ClinicError(QStringLiteral("هذا الجهاز غير مربوط بحساب العيادة. اربطه أولاً."));
    const auto& user = m_desk.user();
    if (!user) throw ClinicError(QStringLiteral("سجّل الدخول أولاً."));
    const QString id = util::s(user->value(QStringLiteral("id")).toVariant());
    bool stopped = members::inactive(user->value(QStringLiteral("is_active")));
    // The signed-in user's record and the desk's member list may disagree, so either one marking
    // the member inactive is enough to refuse. A user who is not in the list is judged by his own
    // record alone.
    for (const QJsonObject& m : m_desk.members())
        if (util::s(m.value(QStringLiteral("id")).toVariant()) == id)
            stopped = stopped || members::inactive(m.value(QStringLiteral("is_active")));
    if (stopped)
        throw ClinicError(QStringLiteral("أُوقف دخول هذا المستخدم إلى العيادة. راجع مالك الحساب."));
    switch (work) {
    // Plain records work needs nothing beyond the checks above.
    case Work::records:
        return;
    case Work::billing:
        if (!m_desk.can(QStringLiteral("invoices")))
            throw ClinicError(QStringLiteral("الفوترة وقبض الدفعات ليست من صلاحياتك."));
        return;
    case Work::clinical:
        if (!m_desk.isDoctor())
            throw ClinicError(QStringLiteral("المعاينة والوصفات والتقارير الطبية للطبيب وحده."));
        return;
    }
}

// Deletion is a filled `deleted_at`, not a missing row, so a plain find would still return deleted
// rows. Both cases give none here, and callers cannot tell them apart.
std::optional<Row> Clinic::_live(const QString& table, const QString& id) const {
    auto row = db().find(table, id);
    if (row && !util::s(row->value(QStringLiteral("deleted_at"))).isEmpty()) return std::nullopt;
    return row;
}

void Clinic::_checkPatient(const QString& patientId) const {
    if (!_live(QStringLiteral("cl_patients"), patientId))
        throw ClinicError(QStringLiteral("المريض غير موجود."));
}

// The patient is checked first, then each link that is not empty; an empty id means no link and
// passes. A link to another patient's row fails with the same message as a missing one, which
// keeps a visit or appointment from being attached to the wrong file.
void Clinic::_checkLinks(const QString& patientId, const QString& visitId,
                         const QString& apptId) const {
    _checkPatient(patientId);
    const auto owned = [&](const QString& table, const QString& id) {
        const auto row = _live(table, id);
        return row && util::s(row->value(QStringLiteral("patient_id"))) == patientId;
    };
    if (!visitId.isEmpty() && !owned(QStringLiteral("cl_visits"), visitId))
        throw ClinicError(QStringLiteral("الزيارة غير موجودة أو أنها لمريض آخر."));
    if (!apptId.isEmpty() && !owned(QStringLiteral("cl_appointments"), apptId))
        throw ClinicError(QStringLiteral("الموعد غير موجود أو أنه لمريض آخر."));
}

// Returns a copy of the row, so it does not follow later updates; read it again after a write if
// the new values matter.
Row Clinic::_appointment(const QString& id) const {
    const auto appt = _live(QStringLiteral("cl_appointments"), id);
    if (!appt) throw ClinicError(QStringLiteral("الموعد غير موجود."));
    return *appt;
}
