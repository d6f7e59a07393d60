// FilesPanel: a live list of the patient's cl_attachments rows, newest first.
#include "clinic/ui/files/files_panel.h"

#include "clinic/core/read/clinic_lists.h"
#include "clinic/core/repo/clinic.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/list_panel.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Side of the square for a thumbnail or glyph, in logical pixels; thumbnails are decoded at twice
// this size.
constexpr int thumbPx = 40;

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// A small picture of an image file kept on this workstation; none when there is no copy here
// or it cannot be read. Only the scaled picture is decoded.
QPixmap thumbnail(Clinic& clinic, const QString& id) {
    const auto path = clinic.attachmentCopy(id);
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile()) return {};
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) return {};
    const QSize fitted = full.scaled(thumbPx * 2, thumbPx * 2, Qt::KeepAspectRatio);
    reader.setScaledSize(fitted);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

// A file's row: its thumbnail (an image kept here) or a glyph, its title, and its date
// and size; activating the row opens the file.
kit::Entry fileEntry(Clinic& clinic, const Row& file) {
    kit::Entry e;
    const bool image = text(file, "mime").startsWith(QLatin1String("image/"));
    e.picture = image ? thumbnail(clinic, text(file, "id")) : QPixmap();
    e.icon = image ? QStringLiteral("image") : QStringLiteral("description");
    e.iconColor = theme::brand;
    e.title = text(file, "title");
    if (e.title.isEmpty()) e.title = QStringLiteral("ملف");
    const auto created = util::parseUtc(file.value(QStringLiteral("created_at")));
    // Kilobytes rounded to a whole number, halves up: 1536 bytes are 2 KB, 500 bytes 0 KB.
    const qint64 kb = util::i(util::n(file.value(QStringLiteral("size"))) / 1024.0);
    e.sub = (created ? created->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—")) +
            QStringLiteral(" · ") + QString::number(kb) + QStringLiteral(" KB");
    e.tappable = true;
    return e;
}

// Opens a file, downloading it first when this workstation has no copy. The panel may be
// rebuilt while the download runs (a synchronisation that lands): the file still opens, and
// a message goes to the window when the panel is gone.
QCoro::Task<void> openAttachment(QPointer<FilesPanel> panel, Clinic* clinic, QString id) {
    QPointer<QWidget> window(panel ? panel->window() : nullptr);
    const bool heldHere = clinic->attachmentCopy(id).has_value();
    QString path;
    try {
        path = co_await clinic->attachmentPath(id);
    } catch (const std::exception&) {
        path.clear();
    }
    if (path.isEmpty()) {
        QWidget* shown = panel ? static_cast<QWidget*>(panel) : window.data();
        if (shown)
            kit::toast(shown, QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة."),
                       true);
        co_return;
    }
    // A copy downloaded just now can show its thumbnail.
    if (!heldHere && panel) panel->reloadList();
    if (!FilesPanel::opener()(path)) {
        QWidget* shown = panel ? static_cast<QWidget*>(panel) : window.data();
        const QString suffix = QFileInfo(path).suffix().toUpper();
        if (shown)
            kit::toast(shown,
                       QStringLiteral("لا يوجد على هذا الجهاز برنامج يفتح ملفات ") + suffix +
                           QStringLiteral(". ثبّت برنامجاً لعرض الصور وملفات PDF ثم افتح الملف "
                                          "مرة أخرى."),
                       true);
    }
}

} // namespace

std::function<bool(const QString&)>& FilesPanel::opener() {
    static std::function<bool(const QString&)> open = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return open;
}

// Shared and replaceable in the same way as opener(). The dialog is parented to the window and not
// to the panel, so a rebuild of the panel does not destroy the dialog while it is open.
std::function<QString(QWidget*)>& FilesPanel::picker() {
    static std::function<QString(QWidget*)> pick = [](QWidget* context) {
        return QFileDialog::getOpenFileName(
            context ? context->window() : nullptr, QStringLiteral("إضافة ملف"), QString(),
            QStringLiteral("صور ومستندات (*.jpg *.jpeg *.png *.pdf *.webp)"));
    };
    return pick;
}

FilesPanel::FilesPanel(Clinic& clinic, Row patient, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_patientId(text(patient, "id")) {
    setObjectName(QStringLiteral("filesPanel"));
    auto* add =
        kit::button(QStringLiteral("إضافة"), theme::ButtonKind::Text, QStringLiteral("upload"));
    add->setObjectName(QStringLiteral("addFile"));
    connect(add, &QPushButton::clicked, this, [this] {
        // The file dialog runs its own event loop, in which a synchronisation may land and
        // the patient screen rebuild this panel: what the add needs is copied out first and
        // the file is added for the patient whether or not the panel is still there.
        QPointer<FilesPanel> self(this);
        QPointer<QWidget> window(this->window());
        Clinic* clinic = &m_clinic;
        const QString patientId = m_patientId;
        const QString path = picker()(this);
        if (path.isEmpty()) return;
        QWidget* shown = self ? static_cast<QWidget*>(self) : window.data();
        addAttachmentFor(*clinic, patientId, path, shown);
    });
    Clinic* repo = &clinic;
    m_list = new kit::ListPanel(
        clinic.changes(),
        [repo](const QVariantList& deps) -> QCoro::Task<Rows> {
            co_return patientAttachments(*repo, deps.value(0).toString());
        },
        [repo](const Row& file) { return fileEntry(*repo, file); },
        {QStringLiteral("الملفات والصور"), QStringLiteral("لا ملفات. أضف صورة أشعة أو تحليلاً."),
         QStringLiteral("noFiles"), add},
        QVariantList{m_patientId});
    connect(m_list, &kit::ListPanel::activated, this,
            [this](const Row& file) { openFile(text(file, "id")); });
    kit::vbox(this)->addWidget(m_list);
}

// Static, so it needs no living panel. Both handlers end in a toast and keep the exception from
// leaving the click handler, as Qt does not support exceptions passing through its event loop.
void FilesPanel::addAttachmentFor(Clinic& clinic, const QString& patientId, const QString& path,
                                  QWidget* messages) {
    try {
        clinic.addAttachment(patientId, path);
    } catch (const ClinicError& e) {
        // A ClinicError brings its own text for the user; other standard exceptions are worded by
        // kit::failureText.
        if (messages) kit::toast(messages, e.message(), true);
    } catch (const std::exception& e) {
        if (messages) kit::toast(messages, kit::failureText(e), true);
    }
}

void FilesPanel::addFile(const QString& path) {
    addAttachmentFor(m_clinic, m_patientId, path, this);
}

// Thumbnails are looked up while the rows are built and are not part of the query, so a newly
// downloaded copy shows only once the rows are built again.
void FilesPanel::reloadList() {
    m_list->reload();
}

void FilesPanel::openFile(const QString& id) {
    // The returned task is dropped on purpose of running on: a QCoro task starts at once and
    // finishes without its handle. The coroutine owns its copy of `id` and a weak panel pointer,
    // but the Clinic must still exist when it resumes.
    openAttachment(QPointer<FilesPanel>(this), &m_clinic, id);
}
