// Pictures of the patient's files panel: the patient file of the sample clinic with two
// attachments (an X-ray image kept here, with its thumbnail, and a PDF), and the panel alone.
#include "shots.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/testing/clinic_sample.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "clinic/ui/files/files_panel.h"
#include "clinic/ui/patients/patient_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/shell/nav_stack.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

namespace shots {

namespace {

// A dark picture with a light oval, standing in for a panoramic X-ray.
QString writeXray(const QString& folder) {
    QImage image(640, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient ground(0, 0, 0, 320);
    ground.setColorAt(0, QColor(0x20, 0x22, 0x26));
    ground.setColorAt(1, QColor(0x08, 0x09, 0x0B));
    p.fillRect(image.rect(), ground);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC8, 0xCC, 0xD0));
    p.drawEllipse(QRectF(120, 90, 400, 150));
    p.setBrush(QColor(0x30, 0x33, 0x38));
    // The dark oval spans x 170 to 470 and y 130 to 210, inside the light one at 120 to 520 by 90
    // to 240, so a light band 30 to 50 pixels wide is left around it.
    p.drawEllipse(QRectF(170, 130, 300, 80));
    // Painting has to end before the save, so that the file gets the finished picture and nothing
    // still holds the image.
    p.end();
    const QString path = QDir(folder).filePath(QStringLiteral("أشعة بانورامية.png"));
    image.save(path);
    return path;
}

// Writes a 9-byte PDF header and 184 KiB of percent signs, 188,425 bytes in all. A percent sign
// opens a comment in PDF, so the file has a believable type and size but no page to draw.
QString writePdf(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("تحليل دم شامل.pdf"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("%PDF-1.4\n" + QByteArray(184 * 1024, '%'));
    return path;
}

} // namespace

bool renderFiles(const QString& folder) {
    bool ok = true;
    Demo d = demo();
    DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    Clinic clinic(*d.desk);
    const ClinicSample s = seedClinicSample(clinic);
    const QString patient = s.patients.at(3);
    // Declared before the shell and the panels, so it is destroyed after them and the two source
    // files stay on disk while the pictures are taken.
    QTemporaryDir picked;
    clinic.addAttachment(patient, writePdf(picked.path()));
    clinic.addAttachment(patient, writeXray(picked.path()));

    DeskShell shell(*d.desk, clinicNav(*d.desk));
    shell.go(QStringLiteral("patients"));
    QWidget* list = shell.stackOf(QStringLiteral("patients"))->currentWidget();
    clinicui::pushScreen(list, new PatientScreen(clinic, patient));
    // The shell is shown and settled first because scrolling to the panel needs positions that
    // exist only after layout.
    shell.resize(kWindow);
    shell.show();
    settle();
    // Climbs from the panel to the nearest scroll area around it and scrolls that one, leaving 24
    // pixels above or below the panel. The break stops at the innermost area.
    if (auto* panel = shell.findChild<QWidget*>(QStringLiteral("filesPanel")))
        for (QWidget* w = panel->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(panel, 0, 24);
                break;
            }
    // The save stands left of the && so that it runs even after an earlier failure; one bad
    // picture makes the result false without stopping the rest.
    ok = save(&shell, folder, QStringLiteral("patient-files"), kWindow) && ok;

    FilesPanel alone(clinic, *clinic.db().find(QStringLiteral("cl_patients"), patient));
    ok = save(&alone, folder, QStringLiteral("files-panel"), QSize(560, 240)) && ok;
    // Index 5 is another patient than index 3, who received both files above.
    FilesPanel empty(clinic, *clinic.db().find(QStringLiteral("cl_patients"), s.patients.at(5)));
    ok = save(&empty, folder, QStringLiteral("files-panel-empty"), QSize(560, 140)) && ok;
    return ok;
}

} // namespace shots
