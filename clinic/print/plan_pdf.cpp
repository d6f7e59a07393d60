// The quotation of the open treatment plan laid out by DeskPdf.
#include "clinic/print/plan_pdf.h"

#include "clinic/core/dental/dental_work.h"
#include "clinic/core/repo/clinic.h"
#include "desk/print/desk_pdf.h"

QByteArray planPdf(Clinic& clinic, const QString& patientId) {
    const auto patient = clinic.patient(patientId);
    // A patient with a deletion stamp is refused with the same message as an unknown one.
    if (!patient || !util::s(patient->value(QStringLiteral("deleted_at"))).isEmpty())
        throw ClinicError(QStringLiteral("المريض غير موجود."));
    const auto plan = DentalWork::openPlan(clinic, patientId);
    // The view is built before the plan is checked because the check needs both: a missing plan
    // and a plan without items are refused alike, so no empty quotation is laid out.
    const DentalWork::PlanView view =
        DentalWork::planView(DentalWork::items(clinic, patientId), plan);
    if (!plan || view.items.isEmpty())
        throw ClinicError(QStringLiteral("لا خطة علاج مفتوحة لهذا المريض."));
    const std::optional<QString> paper = QStringLiteral("a4");
    return DeskPdf(clinic.desk())
        .build(DentalWork::planDoc(*patient, view.items, view.discount), paper);
}
