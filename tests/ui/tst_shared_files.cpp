// A patient's file added on one workstation and opened on another through the files panel:
// the first open downloads it from the server into the one folder of copies, later opens
// use that copy without a request, and a file the server cannot give shows the panel's
// toast and opens nothing.
#include "e2e.h"
#include "ui_support.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/files/files_panel.h"
#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

using namespace e2e;

namespace {

const QString kPassword = QStringLiteral("shared-files-pass");
const QString kNeedsInternet = QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة.");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList texts(const QWidget* w, const char* name) {
    QStringList out;
    for (const auto* l : w->findChildren<QLabel*>(QLatin1String(name)))
        out << l->text();
    return out;
}

int rowOf(const FilesPanel* panel, const QString& id) {
    return ui::entryIndex(panel->list(), id);
}

// Requests for the content of attachment `id`.
int downloads(const Proxy& proxy, const QString& id) {
    int n = 0;
    for (const auto& r : proxy.seen())
        if (r.target.endsWith("/file/" + id.toLatin1())) ++n;
    return n;
}

// A files panel of `patient` in a shown window, as on the patient screen.
struct PanelWindow {
    QWidget window;
    FilesPanel* panel;
    PanelWindow(Clinic& clinic, const QString& patient)
        : panel(new FilesPanel(clinic, *clinic.db().find("cl_patients", patient), &window)) {
        window.resize(700, 500);
        panel->resize(window.size());
        window.show();
    }
};

} // namespace

class TestSharedFiles final : public QObject {
    Q_OBJECT

    Server m_server;
    // Reception's workstation talks to the server directly, the doctor's through a proxy
    // that can stand for a lost connection or a failing server.
    std::unique_ptr<Proxy> m_proxy;
    std::unique_ptr<Station> m_a, m_b;
    QString m_patient;
    QStringList m_opened;

private Q_SLOTS:
    void initTestCase() {
        theme::applyDeskTheme(*qApp);
        m_server.demo(kPassword);
        m_server.start();
        m_proxy = std::make_unique<Proxy>(m_server.url());
        m_a = std::make_unique<Station>();
        m_b = std::make_unique<Station>();
        linkAndSync(*m_a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(*m_b, m_proxy->url(), kDoctor, kPassword, kSlug);
        m_patient = Clinic(*m_a->desk).savePatient({{"name", QStringLiteral("مريض الأشعة")}});
    }
    void init() {
        testsupport::failOnWarnings();
        FilesPanel::opener() = [this](const QString& path) {
            m_opened << path;
            return true;
        };
        m_opened.clear();
        m_proxy->reopen();
        m_proxy->setRule({});
        m_proxy->clearSeen();
    }

    void addedHereOpensThereDownloadedOnce() {
        // A noisy picture, so the bytes are not a run the transport could get right by chance.
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate());
        QTemporaryDir picked;
        const QString source = QDir(picked.path()).filePath("Chest X-Ray.PNG");
        QVERIFY(image.save(source, "PNG"));
        const QByteArray original = readAll(source);

        Clinic ca(*m_a->desk), cb(*m_b->desk);
        {
            PanelWindow on(ca, m_patient);
            FilesPanel::picker() = [&source](QWidget*) { return source; };
            QTest::mouseClick(on.panel->findChild<QPushButton*>("addFile"), Qt::LeftButton);
            QTRY_COMPARE(ui::entryTitles(on.panel->list()), QStringList{"Chest X-Ray"});
        }
        const auto added =
            ca.db().one("SELECT id FROM cl_attachments WHERE patient_id = ?", {m_patient});
        QVERIFY(added);
        const QString id = util::s(added->value("id"));
        QCOMPARE(ca.db().get(kv::filePrefix + id).value_or(QString()),
                 QDir(ca.attachmentFolder()).filePath(id + ".png"));
        await((*m_a)->syncNow());
        QCOMPARE((*m_a)->syncState(), SyncState::idle);
        await((*m_b)->syncNow());
        QCOMPARE((*m_b)->syncState(), SyncState::idle);
        QVERIFY(!cb.db().get(kv::filePrefix + id));

        PanelWindow on(cb, m_patient);
        QTRY_VERIFY(rowOf(on.panel, id) >= 0);
        m_proxy->clearSeen();
        ui::clickEntry(on.panel->list(), rowOf(on.panel, id));
        QTRY_COMPARE(m_opened.size(), 1);
        const QString copy = QDir(cb.attachmentFolder()).filePath(id + ".png");
        QCOMPARE(m_opened.first(), copy);
        QCOMPARE(readAll(copy), original);
        QCOMPARE(cb.db().get(kv::filePrefix + id).value_or(QString()), copy);
        // The row shows the downloaded picture in place of the generic icon.
        QTRY_VERIFY(
            on.panel->list()->list() &&
            !on.panel->list()->list()->entries().value(rowOf(on.panel, id)).picture.isNull());
        QCOMPARE(downloads(*m_proxy, id), 1);

        // The second open uses the copy: no request at all leaves the workstation.
        m_proxy->clearSeen();
        ui::clickEntry(on.panel->list(), rowOf(on.panel, id));
        QTRY_COMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.last(), copy);
        QVERIFY(m_proxy->seen().isEmpty());
        QVERIFY(texts(&on.window, "toastText").isEmpty());

        // A copy kept by an earlier version in another folder opens from where its key says.
        const QString elsewhere = QDir(m_b->dir.path()).filePath("files");
        QVERIFY(QDir().mkpath(elsewhere));
        const QString moved = QDir(elsewhere).filePath(id + ".png");
        QVERIFY(QFile::rename(copy, moved));
        cb.db().put(kv::filePrefix + id, moved);
        ui::clickEntry(on.panel->list(), rowOf(on.panel, id));
        QTRY_COMPARE(m_opened.size(), 3);
        QCOMPARE(m_opened.last(), moved);
        QVERIFY(m_proxy->seen().isEmpty());
    }

    // The server is asked and cannot give the file: the toast, nothing opened, no key and no
    // partial copy left behind; the next open asks again.
    void whenTheServerCannotGiveIt_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("never uploaded") << "missing";
        QTest::newRow("offline") << "offline";
        QTest::newRow("server error") << "error";
        QTest::newRow("connection cut mid-file") << "truncate";
    }
    void whenTheServerCannotGiveIt() {
        QFETCH(QString, fault);
        Clinic ca(*m_a->desk), cb(*m_b->desk);
        QTemporaryDir picked;
        const QString source = QDir(picked.path()).filePath("result.pdf");
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n" + QByteArray(256 * 1024, 'r'));
        }
        QString id;
        if (fault == "missing") {
            // A row whose content never left its workstation (its copy was lost there).
            id = ca.db().insert("cl_attachments", {{"patient_id", m_patient},
                                                   {"title", "ضائع"},
                                                   {"kind", "document"},
                                                   {"path", "clinic/1/desktop/lost.pdf"},
                                                   {"mime", "application/pdf"},
                                                   {"size", 10}});
        } else {
            id = ca.addAttachment(m_patient, source);
        }
        await((*m_a)->syncNow());
        await((*m_b)->syncNow());
        QVERIFY(cb.db().find("cl_attachments", id));

        if (fault == "offline") m_proxy->close();
        if (fault == "error")
            m_proxy->setRule([](const HttpRequest& r) {
                return r.target.contains("/file/") ? Action(Action::respond, 500) : Action();
            });
        if (fault == "truncate")
            m_proxy->setRule([](const HttpRequest& r) {
                return r.target.contains("/file/") ? Action(Action::truncate) : Action();
            });
        m_proxy->clearSeen();
        PanelWindow on(cb, m_patient);
        QTRY_VERIFY(rowOf(on.panel, id) >= 0);
        ui::clickEntry(on.panel->list(), rowOf(on.panel, id));
        QTRY_COMPARE(texts(&on.window, "toastText"), QStringList{kNeedsInternet});
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!cb.db().get(kv::filePrefix + id));
        QCOMPARE(QDir(cb.attachmentFolder()).entryList({id + "*"}, QDir::Files), QStringList{});
        if (fault != "offline") QCOMPARE(downloads(*m_proxy, id), 1);

        // With the server reachable again the file arrives, unless it never reached it.
        m_proxy->reopen();
        m_proxy->setRule({});
        qDeleteAll(on.window.findChildren<QWidget*>("toast", Qt::FindDirectChildrenOnly));
        ui::clickEntry(on.panel->list(), rowOf(on.panel, id));
        if (fault == "missing") {
            QTRY_COMPARE(texts(&on.window, "toastText"), QStringList{kNeedsInternet});
            QVERIFY(m_opened.isEmpty());
        } else {
            QTRY_COMPARE(m_opened.size(), 1);
            QCOMPARE(readAll(m_opened.first()), readAll(source));
        }
    }
};

QTEST_MAIN(TestSharedFiles)
#include "tst_shared_files.moc"
