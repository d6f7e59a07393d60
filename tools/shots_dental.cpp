// Pictures of the dental chart: a rich adult mouth on the patient screen and alone (with
// teeth and a face selected, the plan with work done and not yet billed, the history open),
// a child's primary teeth, a child's mixed teeth, the chart as a receptionist sees it, and
// the printed quotation.
#include "shots.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/print/plan_pdf.h"
#include "clinic/testing/dental_sample.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/dental/dental_chart.h"
#include "clinic/ui/dental/dental_sections.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "clinic/ui/patients/patient_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/palette.h"

#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

namespace shots {

namespace {

constexpr int kChartWidth = 960;

// The height depends on how the content wraps at the fixed width, so the chart is first shown at a
// provisional 400 and settled, then measured and saved at its full height.
bool saveChart(DentalChart& chart, const QString& folder, const QString& name) {
    chart.resize(kChartWidth, 400);
    chart.show();
    settle();
    // heightForWidth answers -1 for a widget whose height does not depend on its width; the size
    // hint is used then.
    const int height = chart.heightForWidth(kChartWidth) > 0 ? chart.heightForWidth(kChartWidth)
                                                             : chart.sizeHint().height();
    return save(&chart, folder, name, QSize(kChartWidth, height));
}

// An unknown id gives an empty row here instead of dereferencing an empty optional.
Row patientRow(Clinic& clinic, const QString& id) {
    return clinic.patient(id).value_or(Row{});
}

} // namespace

bool renderDental(const QString& folder) {
    bool ok = true;
    Demo d = demo();
    DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    Clinic clinic(*d.desk);
    const DentalSample s = seedDentalSample(clinic);

    {
        DeskShell shell(*d.desk, clinicNav(*d.desk));
        shell.go(QStringLiteral("patients"));
        QWidget* list = shell.stackOf(QStringLiteral("patients"))->currentWidget();
        clinicui::pushScreen(list, new PatientScreen(clinic, s.adult));
        shell.resize(kWindow);
        shell.show();
        settle(250);
        ok = save(&shell, folder, QStringLiteral("dental-patient"), kWindow) && ok;
    }
    {
        // The only chart here that is given a visit; the others are built from the patient alone.
        DentalChart chart(clinic, patientRow(clinic, s.adult), s.visit);
        chart.toggle(14);
        chart.pickSurface(16, u'M');
        settle();
        // The history is found by its type and opened by a click on its header, before saveChart
        // measures, so the height includes the opened part.
        if (auto* history = chart.findChild<History*>()) history->header()->click();
        ok = saveChart(chart, folder, QStringLiteral("dental-permanent")) && ok;
    }
    {
        DentalChart chart(clinic, patientRow(clinic, s.child));
        ok = saveChart(chart, folder, QStringLiteral("dental-primary")) && ok;
    }
    {
        DentalChart chart(clinic, patientRow(clinic, s.mixed));
        chart.toggle(36);
        ok = saveChart(chart, folder, QStringLiteral("dental-mixed")) && ok;
    }
    {
        // Switched before the chart is built, so that it is made for the receptionist, and
        // switched back before the quotation is printed.
        DeskProbe::stage(*d.desk, Stage::ready, d.reception);
        DentalChart chart(clinic, patientRow(clinic, s.adult));
        ok = saveChart(chart, folder, QStringLiteral("dental-reception")) && ok;
        DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    }
    // The last argument allows more than one page: a long plan does not count as a failure, though
    // only its first page becomes a picture.
    ok = savePdf(planPdf(clinic, s.adult), folder, QStringLiteral("dental-quotation"), false) && ok;
    return ok;
}

} // namespace shots
