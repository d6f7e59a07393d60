// The patient's files on the patient screen (X-ray images, scanned results, PDF documents):
// a live list with a thumbnail for images kept here, "إضافة" to add a file, and a click on a
// row to open it with the system's viewer, downloading it first when this workstation has no
// copy of it yet.
#pragma once

#include "desk/core/util/values.h"

#include <QString>
#include <QWidget>
#include <functional>

class Clinic;
namespace kit {
class ListPanel;
}

class FilesPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilesPanel)

public:
    FilesPanel(Clinic& clinic, Row patient, QWidget* parent = nullptr);

    // Opens a local file with the system's default application and answers whether one took
    // it; tests and the screenshot tool put a recorder in its place.
    static std::function<bool(const QString& path)>& opener();
    // Answers the file picked in the file dialog (empty when cancelled); tests put a chooser
    // in its place.
    static std::function<QString(QWidget* context)>& picker();

    // Adds the picked file `path` to the patient's file; shows the error toast on refusal.
    void addFile(const QString& path);
    // The same for a flow that outlived its panel: refusals are shown on `messages` (the
    // panel, or its window when the panel was rebuilt meanwhile; none shows nothing).
    static void addAttachmentFor(Clinic& clinic, const QString& patientId, const QString& path,
                                 QWidget* messages);
    // Opens attachment `id`, downloading it first when it has no local copy here.
    void openFile(const QString& id);
    // Reads the list again, e.g. to show the thumbnail of a copy just downloaded.
    void reloadList();
    [[nodiscard]] kit::ListPanel* list() const { return m_list; }

private:
    Clinic& m_clinic;
    QString m_patientId;
    kit::ListPanel* m_list = nullptr;
};
