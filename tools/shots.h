// The screenshot command's pieces: a demonstration Desk and one renderer per group of
// screens.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <memory>

class Desk;
class QWidget;
class QTemporaryDir;

namespace shots {

struct Demo {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Desk> desk;
    QJsonObject owner, manager, reception;
};

// The main window's size in the shots: a 1366×768 screen, the smallest the clinic's
// workstations have.
inline const QSize kWindow(1366, 768);

// A Desk over a fresh data folder with a clinic workspace and three members.
[[nodiscard]] Demo demo();
// Lets pending events and paints run for a moment.
void settle(int ms = 120);
// Shows `w` at `size` and saves it as FOLDER/NAME.png; answers false when saving failed.
bool save(QWidget* w, const QString& folder, const QString& name, QSize size = {});

// Writes `pdf` to FOLDER/NAME.pdf and its first page, at twice its size on a sheet, to
// NAME.png; false when it cannot, or when `onePage` and the document has more than one.
bool savePdf(const QByteArray& pdf, const QString& folder, const QString& name,
             bool onePage = true);
bool renderScreens(const QString& folder);
bool renderKit(const QString& folder);
bool renderPrint(const QString& folder);
bool renderBilling(const QString& folder);
bool renderPatients(const QString& folder);
bool renderToday(const QString& folder);
bool renderVisit(const QString& folder);
bool renderFiles(const QString& folder);
bool renderCare(const QString& folder);
bool renderDental(const QString& folder);
bool renderMouth(const QString& folder);
bool renderAll(const QString& folder);

} // namespace shots
