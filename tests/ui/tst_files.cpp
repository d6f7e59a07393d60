// The patient's files panel: the 20 MiB limit (exactly 20 MiB kept, one byte more refused
// with its toast), the stored copy, its key and row, the list's lines, and opening a file
// with and without a copy on this workstation.
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/files/files_panel.h"
#include "clinic/ui/patients/patient_panels.h"
#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"
#include "desk/ui/theme/desk_theme.h"
#include "ui_support.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

// A file of `size` bytes that begins as its extension's type does: a small image the
// panel can show, a PDF header, a WebP header; the rest zeros.
QString writeFile(const QString& folder, const QString& name, qint64 size) {
    const QString ext = QFileInfo(name).suffix().toLower();
    QByteArray head;
    if (ext == "pdf") {
        head = "%PDF-1.4\n";
    } else if (ext == "webp") {
        head = QByteArray("RIFF\0\0\0\0WEBP", 12);
    } else {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QBuffer buffer(&head);
        if (!buffer.open(QIODevice::WriteOnly) ||
            !image.save(&buffer, ext == "png" ? "PNG" : "JPG"))
            return {};
    }
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size() || !f.resize(size)) return {};
    return path;
}

QStringList texts(const QWidget* panel, const char* name) {
    QStringList out;
    for (const auto* l : panel->findChildren<QLabel*>(QLatin1String(name)))
        out << l->text();
    return out;
}

} // namespace

class TestFiles final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    void init() {
        testsupport::failOnWarnings();
        FilesPanel::opener() = [this](const QString& path) {
            m_opened << path;
            return m_opens;
        };
        m_opened.clear();
        m_opens = true;
    }

    // The panel is rebuilt while its file dialog is open (a synchronisation lands and the
    // patient screen's live view builds a new one): the picked file is still added for the
    // patient, a refusal shows on the window, and nothing runs on the deleted panel.
    void aPanelRebuiltUnderItsFileDialog() {
        ui::TestDesk desk;
        desk.signIn(desk.owner);
        Clinic clinic(*desk);
        const QString patient = clinic.savePatient({{"name", "سعاد"}, {"gender", "f"}});
        QTemporaryDir picked;
        const QString scan = writeFile(picked.path(), "scan.png", 4096);
        const QString big = writeFile(picked.path(), "big.pdf", 20LL * 1024 * 1024 + 1);
        QWidget window;
        window.resize(700, 500);
        window.show();
        for (const QString& file : {scan, big}) {
            QPointer<FilesPanel> panel =
                new FilesPanel(clinic, *clinic.db().find("cl_patients", patient), &window);
            panel->show();
            FilesPanel::picker() = [&panel, file](QWidget*) {
                delete panel;
                return file;
            };
            QTest::mouseClick(panel->findChild<QPushButton*>("addFile"), Qt::LeftButton);
            QVERIFY(panel.isNull());
        }
        QCOMPARE(clinic.db().scalar("SELECT COUNT(*) FROM cl_attachments WHERE patient_id = ?",
                                    {patient}),
                 1.0);
        QTRY_COMPARE(texts(&window, "toastText"),
                     QStringList{QStringLiteral("الملف أكبر من 20 ميغا.")});
    }

    void theLimitTheCopyAndTheRow() {
        ui::TestDesk desk;
        desk.signIn(desk.owner);
        Clinic clinic(*desk);
        const QString patient = clinic.savePatient({{"name", "سعاد"}, {"gender", "f"}});
        QTemporaryDir picked;
        const qint64 limit = 20LL * 1024 * 1024;
        const QString exact = writeFile(picked.path(), "Scan.JPG", limit);
        const QString over = writeFile(picked.path(), "big.pdf", limit + 1);
        QVERIFY(!exact.isEmpty() && !over.isEmpty());

        QWidget window;
        window.resize(700, 500);
        auto* panel = new FilesPanel(clinic, *clinic.db().find("cl_patients", patient), &window);
        panel->resize(window.size());
        window.show();
        QTRY_COMPARE(texts(panel, "noFiles"),
                     QStringList{QStringLiteral("لا ملفات. أضف صورة أشعة أو تحليلاً.")});

        // One byte over the limit: refused with its toast, nothing stored.
        QString next = over;
        FilesPanel::picker() = [&next](QWidget*) { return next; };
        QTest::mouseClick(panel->findChild<QPushButton*>("addFile"), Qt::LeftButton);
        QTRY_COMPARE(texts(&window, "toastText"),
                     QStringList{QStringLiteral("الملف أكبر من 20 ميغا.")});
        QCOMPARE(clinic.db().scalar("SELECT COUNT(*) FROM cl_attachments"), 0.0);
        QVERIFY(QDir(clinic.attachmentFolder()).isEmpty());

        // Exactly the limit: kept as id.jpg with its key and row.
        next = exact;
        QTest::mouseClick(panel->findChild<QPushButton*>("addFile"), Qt::LeftButton);
        QCOMPARE(clinic.db().scalar("SELECT COUNT(*) FROM cl_attachments"), 1.0);
        const Row row = *clinic.db().one("SELECT * FROM cl_attachments");
        const QString id = util::s(row.value("id"));
        QCOMPARE(util::s(row.value("patient_id")), patient);
        QCOMPARE(util::s(row.value("title")), QString("Scan"));
        QCOMPARE(util::s(row.value("kind")), QString("image"));
        QCOMPARE(util::s(row.value("mime")), QString("image/jpeg"));
        QCOMPARE(util::i(row.value("size")), limit);
        QCOMPARE(util::i(row.value("user_id")), 1);
        QVERIFY(row.value("visit_id").isNull() || util::s(row.value("visit_id")).isEmpty());
        QCOMPARE(util::s(row.value("path")), "clinic/" +
                                                 QString::number(clinic.db().workspaceId()) +
                                                 "/desktop/" + id + ".jpg");
        const QString copy = QDir(clinic.attachmentFolder()).filePath(id + ".jpg");
        QCOMPARE(clinic.db().get(kv::filePrefix + id).value_or(QString()), copy);
        QCOMPARE(QFileInfo(copy).size(), limit);

        // The list shows it: title, local date and 20480 KB; a click opens the local copy.
        QTRY_COMPARE(ui::entryTitles(panel->list()), QStringList{"Scan"});
        QCOMPARE(ui::entrySubs(panel->list()),
                 QStringList{QDate::currentDate().toString("yyyy/MM/dd") + " · 20480 KB"});
        ui::clickEntry(panel->list(), 0);
        QTRY_COMPARE(m_opened, QStringList{copy});

        // No application on this machine opens it: the toast says so and what to do.
        m_opens = false;
        ui::clickEntry(panel->list(), 0);
        QTRY_COMPARE(texts(&window, "toastText"),
                     QStringList{QStringLiteral("لا يوجد على هذا الجهاز برنامج يفتح ملفات JPG. "
                                                "ثبّت برنامجاً لعرض الصور وملفات PDF ثم افتح "
                                                "الملف مرة أخرى.")});
    }

    void kilobytesAndMimeTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("1536 bytes") << "a.png" << qint64(1536) << "image/png"
                                    << "image"
                                    << "2 KB";
        QTest::newRow("500 bytes") << "b.pdf" << qint64(500) << "application/pdf"
                                   << "document"
                                   << "0 KB";
        QTest::newRow("webp") << "c.WEBP" << qint64(1024) << "image/webp"
                              << "image"
                              << "1 KB";
        QTest::newRow("jpeg") << "d.jpeg" << qint64(2560) << "image/jpeg"
                              << "image"
                              << "3 KB";
    }
    void kilobytesAndMimeTypes() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, mime);
        QFETCH(QString, kind);
        QFETCH(QString, line);
        ui::TestDesk desk;
        desk.signIn(desk.owner);
        Clinic clinic(*desk);
        const QString patient = clinic.savePatient({{"name", "سعاد"}, {"gender", "f"}});
        QTemporaryDir picked;
        const QString id = clinic.addAttachment(patient, writeFile(picked.path(), name, size));
        const Row row = *clinic.db().find("cl_attachments", id);
        QCOMPARE(util::s(row.value("mime")), mime);
        QCOMPARE(util::s(row.value("kind")), kind);
        QVERIFY(util::s(row.value("path")).endsWith(id + "." + QFileInfo(name).suffix().toLower()));
        FilesPanel panel(clinic, *clinic.db().find("cl_patients", patient));
        QTRY_COMPARE(ui::entrySubs(panel.list()).value(0).section(" · ", 1), line);
    }

    // A row from another workstation with no copy here: no link to the server, so the
    // download toast and nothing opened; the same after a local copy is deleted.
    void withoutACopyTheDownloadIsNeeded() {
        ui::TestDesk desk;
        desk.signIn(desk.owner);
        Clinic clinic(*desk);
        const QString patient = clinic.savePatient({{"name", "سعاد"}, {"gender", "f"}});
        QTemporaryDir picked;
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString png = QDir(picked.path()).filePath("xray.png");
        QVERIFY(image.save(png));
        const QString local = clinic.addAttachment(patient, png);
        const QString remote =
            clinic.db().insert("cl_attachments", {{"patient_id", patient},
                                                  {"title", ""},
                                                  {"kind", "document"},
                                                  {"path", "clinic/1/desktop/x.pdf"},
                                                  {"mime", "application/pdf"},
                                                  {"size", 2048},
                                                  {"created_at", "2020-01-01 10:00:00"}});

        QWidget window;
        window.resize(700, 500);
        auto* panel = new FilesPanel(clinic, *clinic.db().find("cl_patients", patient), &window);
        panel->resize(window.size());
        window.show();
        // Newest first; an empty title reads "ملف"; the image kept here has a thumbnail.
        QTRY_COMPARE(ui::entryTitles(panel->list()), (QStringList{"xray", "ملف"}));
        const QList<kit::Entry> shown = panel->list()->list()->entries();
        QVERIFY(!shown.at(0).picture.isNull());
        QVERIFY(shown.at(1).picture.isNull());
        const auto row = [panel](const QString& id) { return ui::entryIndex(panel->list(), id); };
        const QString needed = "الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة.";
        ui::clickEntry(panel->list(), row(remote));
        QTRY_COMPARE(texts(&window, "toastText"), QStringList{needed});
        QVERIFY(m_opened.isEmpty());

        // The kept image opens from here, by the keyboard too; once its copy is deleted
        // outside the program it needs the download again.
        kit::EntryList* list = panel->list()->list();
        list->setFocus();
        list->setCurrentRow(row(local));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(m_opened.size(), 1);
        QVERIFY(QFile::remove(m_opened.first()));
        qDeleteAll(window.findChildren<QWidget*>("toast", Qt::FindDirectChildrenOnly));
        ui::clickEntry(panel->list(), row(local));
        QTRY_COMPARE(texts(&window, "toastText"), QStringList{needed});
        QCOMPARE(m_opened.size(), 1);
    }

    // The panel is in the patient file, for doctors only.
    void registeredForDoctors() {
        ui::TestDesk desk;
        Clinic clinic(*desk);
        const Row patient{{"id", "p"}};
        const auto names = [&](bool doctor) {
            QStringList out;
            for (const auto& p : panelsFor(clinic, patient, doctor))
                out << p.id;
            return out;
        };
        QVERIFY(names(true).contains("files"));
        QVERIFY(!names(false).contains("files"));
    }

private:
    QStringList m_opened;
    bool m_opens = true; // what the recorder answers: an application took the file
};

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
