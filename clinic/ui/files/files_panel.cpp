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
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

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

// One file of the list: clicking it, or Enter or Space when it has the focus, opens it.
class FileRow final : public QWidget {
public:
    FileRow(std::function<void()> open, QWidget* parent = nullptr)
        : QWidget(parent), m_open(std::move(open)) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_open();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            m_open();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_open;
};

QWidget* fileRow(Clinic& clinic, const Row& file, FilesPanel* panel) {
    const QString id = text(file, "id");
    QPointer<FilesPanel> guard(panel);
    auto* box = new FileRow([guard, id] {
        if (guard) guard->openFile(id);
    });
    box->setObjectName(QStringLiteral("fileRow"));
    box->setProperty("attachmentId", id);
    auto* r = kit::hbox(box, theme::Space::S,
                        kit::Insets{.top = theme::Space::XS, .bottom = theme::Space::XS});

    const bool image = text(file, "mime").startsWith(QLatin1String("image/"));
    QPixmap thumb = image ? thumbnail(clinic, id) : QPixmap();
    if (!thumb.isNull()) {
        auto* picture = new QLabel;
        picture->setObjectName(QStringLiteral("fileThumb"));
        picture->setFixedSize(thumbPx, thumbPx);
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(thumb);
        r->addWidget(picture, 0, Qt::AlignVCenter);
    } else {
        auto* glyph = new kit::IconLabel(
            image ? QStringLiteral("image") : QStringLiteral("description"), theme::brand, 22);
        glyph->setObjectName(QStringLiteral("fileIcon"));
        glyph->setFixedSize(thumbPx, thumbPx);
        r->addWidget(glyph, 0, Qt::AlignVCenter);
    }

    auto* titles = kit::vbox(nullptr, theme::Space::XXS);
    QString title = text(file, "title");
    if (title.isEmpty()) title = QStringLiteral("ملف");
    auto* name =
        kit::label(title, theme::font(theme::Type::Body, theme::Weight::Semibold), theme::ink);
    name->setObjectName(QStringLiteral("fileTitle"));
    const auto created = util::parseUtc(file.value(QStringLiteral("created_at")));
    // Kilobytes rounded to a whole number, halves up: 1536 bytes are 2 KB, 500 bytes 0 KB.
    const qint64 kb = util::i(util::n(file.value(QStringLiteral("size"))) / 1024.0);
    const QString sub =
        (created ? created->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—")) +
        QStringLiteral(" · ") + QString::number(kb) + QStringLiteral(" KB");
    auto* line = kit::label(sub, theme::font(theme::Type::Caption), theme::faint);
    line->setObjectName(QStringLiteral("fileLine"));
    titles->addWidget(name);
    titles->addWidget(line);
    r->addLayout(titles, 1);
    return box;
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
    FilesPanel::opener()(path);
}

} // namespace

std::function<void(const QString&)>& FilesPanel::opener() {
    static std::function<void(const QString&)> open = [](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return open;
}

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
    Clinic* repo = &clinic;
    auto* live = m_list = new kit::Live<Rows>(
        clinic.db(),
        [repo](const QVariantList& deps) -> QCoro::Task<Rows> {
            co_return patientAttachments(*repo, deps.value(0).toString());
        },
        [repo, this](const Rows& rows) -> QWidget* {
            if (rows.isEmpty()) {
                auto* none = kit::label(QStringLiteral("لا ملفات. أضف صورة أشعة أو تحليلاً."),
                                        theme::font(theme::Type::Hint), theme::muted, true);
                none->setObjectName(QStringLiteral("noFiles"));
                return none;
            }
            auto* list = new QWidget;
            list->setObjectName(QStringLiteral("fileList"));
            auto* col = kit::vbox(list);
            for (qsizetype k = 0; k < rows.size(); ++k) {
                if (k > 0) col->addWidget(kit::divider());
                col->addWidget(fileRow(*repo, rows[k], this));
            }
            return list;
        },
        QVariantList{m_patientId});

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
    kit::vbox(this)->addWidget(new kit::Panel(QStringLiteral("الملفات والصور"), live, add));
}

void FilesPanel::addAttachmentFor(Clinic& clinic, const QString& patientId, const QString& path,
                                  QWidget* messages) {
    try {
        clinic.addAttachment(patientId, path);
    } catch (const ClinicError& e) {
        if (messages) kit::toast(messages, e.message(), true);
    } catch (const std::exception& e) {
        if (messages) kit::toast(messages, kit::failureText(e), true);
    }
}

void FilesPanel::addFile(const QString& path) {
    addAttachmentFor(m_clinic, m_patientId, path, this);
}

void FilesPanel::reloadList() {
    m_list->reload();
}

void FilesPanel::openFile(const QString& id) {
    openAttachment(QPointer<FilesPanel>(this), &m_clinic, id);
}
