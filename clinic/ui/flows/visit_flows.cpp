#include "clinic/ui/flows/visit_flows.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/common/routes.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/form_dialog.h"

#include <QWidget>

namespace clinicui {

void startVisit(QWidget* context, Clinic& clinic, const QString& patientId, const QString& apptId) {
    QString visitId;
    try {
        visitId = clinic.startVisit(patientId, apptId);
    } catch (const std::exception& e) {
        if (context) kit::toast(context, kit::failureText(e), true);
        return;
    }
    openVisit(context, clinic, visitId);
}

} // namespace clinicui
