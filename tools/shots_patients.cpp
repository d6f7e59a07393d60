// Pictures of the patients' screens on the sample clinic: the list (all files, a search, a
// search that found nothing), the editor (new and edit), the picker (results and nothing
// found), the patient's file for the owner and the receptionist (owing, settled, in credit,
// with visits) and the services list with its dialog.
#include "shots.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/testing/clinic_sample.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "clinic/ui/flows/patient_flows.h"
#include "clinic/ui/patients/patient_screen.h"
#include "clinic/ui/patients/patients.h"
#include "clinic/ui/services/services.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/kit/search_box.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/shell/nav_stack.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <functional>

namespace shots {

namespace {

// The visible top-level dialog named `name`, or none.
QDialog* dialogNamed(const QString& name) {
    // The visibility test matters because a rejected dialog may still be listed among the
    // top-level widgets, and the new and edit dialogs share one object name. Without it the
    // previous dialog could be picked.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Opens a dialog with `open`, saves its picture and closes it.
template <class Open>
bool dialogShot(const QString& folder, const QString& file, const QString& name, Open open,
                const std::function<void(QDialog*)>& prepare = {}) {
    // The opener must return while its dialog is still up, since the lookup and the picture follow
    // on the same thread. A call that waited for the user's answer would hang here.
    open();
    settle();
    QDialog* dialog = dialogNamed(name);
    if (!dialog) {
        qWarning("no dialog %s", qPrintable(name));
        return false;
    }
    // Runs on the open dialog just before its picture, for instance to type a search. The default
    // is an empty function, which tests false and is skipped.
    if (prepare) prepare(dialog);
    const bool ok = save(dialog, folder, file);
    // Closes the dialog without accepting it, so nothing is stored by the tour, and lets pending
    // events run before another dialog of the same name opens.
    dialog->reject();
    settle();
    return ok;
}

// Types into the search box with this object name anywhere below the root, then settles so that
// the results catch up. If no such box exists, the text is dropped and the next picture shows the
// screen unchanged.
void typeInto(QWidget* root, const QString& name, const QString& text) {
    if (auto* search = root->findChild<kit::SearchBox*>(name)) search->setText(text);
    settle();
}

} // namespace

bool renderPatients(const QString& folder) {
    bool ok = true;
    Demo d = demo();
    DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    Clinic clinic(*d.desk);
    const ClinicSample s = seedClinicSample(clinic);

    {
        // This shell lives in its own block so that it is gone before the desk is switched to the
        // receptionist further down.
        DeskShell shell(*d.desk, clinicNav(*d.desk));
        shell.go(QStringLiteral("patients"));
        ok = save(&shell, folder, QStringLiteral("patients-list"), kWindow) && ok;
        // Taken while the list is the top screen of its stack. The pointer is used again below,
        // both for the searches and as the place from which patient files are pushed.
        QWidget* list = shell.stackOf(QStringLiteral("patients"))->currentWidget();
        typeInto(list, QStringLiteral("patientSearch"), QStringLiteral("سلمى"));
        ok = save(&shell, folder, QStringLiteral("patients-search"), kWindow) && ok;
        typeInto(list, QStringLiteral("patientSearch"), QStringLiteral("وسيم"));
        ok = save(&shell, folder, QStringLiteral("patients-search-none"), kWindow) && ok;
        // An empty text lifts the filter, so the last search does not carry over into the screens
        // that follow.
        typeInto(list, QStringLiteral("patientSearch"), QString());

        ok = dialogShot(folder, QStringLiteral("patient-new"), QStringLiteral("patientDialog"),
                        [&] { editPatient(&shell, clinic); }) &&
             ok;
        // The same function opens both forms: called without a row it gives the new patient form,
        // and with this row the edit form.
        const std::optional<Row> owing = clinic.db().find(QStringLiteral("cl_patients"), s.owing);
        ok = dialogShot(folder, QStringLiteral("patient-edit"), QStringLiteral("patientDialog"),
                        [&] { editPatient(&shell, clinic, owing); }) &&
             ok;
        ok = dialogShot(folder, QStringLiteral("picker-results"), QStringLiteral("patientPicker"),
                        [&] { pickPatient(&shell, clinic); }) &&
             ok;
        ok =
            dialogShot(
                folder, QStringLiteral("picker-empty"), QStringLiteral("patientPicker"),
                [&] { pickPatient(&shell, clinic); },
                [](QDialog* picker) {
                    typeInto(picker, QStringLiteral("pickerSearch"), QStringLiteral("وسيم الحايك"));
                }) &&
            ok;

        // The tag becomes the end of the picture's name, so the first pair is saved as
        // patient-owner-owing. Two pairs with the same tag would overwrite each other.
        const QList<QPair<QString, QString>> files{{QStringLiteral("owing"), s.owing},
                                                   {QStringLiteral("settled"), s.settled},
                                                   {QStringLiteral("credit"), s.inCredit},
                                                   {QStringLiteral("visits"), s.patients.at(3)}};
        for (const auto& [tag, id] : files) {
            clinicui::pushScreen(list, new PatientScreen(clinic, id));
            ok = save(&shell, folder, QStringLiteral("patient-owner-") + tag, kWindow) && ok;
            // Goes back to the list after each picture; without it the four files would pile up on
            // the stack, each pushed over the one before.
            shell.stackOf(QStringLiteral("patients"))->pop();
        }

        shell.go(QStringLiteral("services"));
        ok = save(&shell, folder, QStringLiteral("services-list"), kWindow) && ok;
        ok = dialogShot(folder, QStringLiteral("service-new"), QStringLiteral("serviceDialog"),
                        [&] { editService(&shell, clinic); }) &&
             ok;
        const std::optional<Row> service =
            clinic.db().find(QStringLiteral("cl_services"), s.services.at(2));
        ok = dialogShot(folder, QStringLiteral("service-edit"), QStringLiteral("serviceDialog"),
                        [&] { editService(&shell, clinic, service); }) &&
             ok;
    }

    // Changes the user only after the owner's shell is destroyed, and before the receptionist's
    // screens are built, so they are built for the new role.
    DeskProbe::stage(*d.desk, Stage::ready, d.reception);
    {
        // A second clinic over the same desk, which already holds the sample data. It is not
        // seeded again, so the ids kept from the first seeding still name the same patients.
        Clinic desk(*d.desk);
        DeskShell shell(*d.desk, clinicNav(*d.desk));
        shell.go(QStringLiteral("patients"));
        QWidget* list = shell.stackOf(QStringLiteral("patients"))->currentWidget();
        clinicui::pushScreen(list, new PatientScreen(desk, s.owing));
        ok = save(&shell, folder, QStringLiteral("patient-reception-owing"), kWindow) && ok;
    }
    return ok;
}

} // namespace shots
