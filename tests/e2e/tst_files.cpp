// Attachment contents between workstations, backup copies and their rotation, and the
// update flow against a release published on the server.
#include "clinic/core/product/clinic_product.h"
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/db/ulid.h"
#include "desk/core/desk/attachments.h"
#include "desk/testing/desk_probe.h"
#include "e2e.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using namespace e2e;

namespace {
// The same value goes to m_server.demo() and to each linkAndSync() call, so the two sides cannot
// drift apart.
const QString kPassword = QStringLiteral("clinic-pass-4");

// A file that cannot be opened and an empty file both give an empty array, so callers that need to
// tell them apart check existence or emptiness themselves.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so any earlier content is replaced. The file is closed when f leaves scope,
// so the bytes are on disk for the next reader. The function returns void because QVERIFY expands
// to a bare return, which leaves this helper and not the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the permission bits, or -1 when stat fails, which matches no octal mode a test compares
// with. The mask drops the file type: a regular file with st_mode 0100600 gives 0600. The setuid,
// setgid and sticky bits are kept, so an unexpected one also fails the comparison.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Sorted by name, so copies with an ISO date in their name come out oldest first and can be
// compared with a fixed list.
QStringList names(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}
} // namespace

// End-to-end tests that drive workstations against one running server and check what crosses the
// wire, what lands on disk and what the other side then sees. The server is shared by the whole
// class, so patients, attachments and releases pile up from test to test, while each test creates
// its own Station objects. Qt Test runs the slots in declaration order, and the update tests
// depend on it: 3.8.0 is published only after the test that expects 3.7.0 to be offered. Many
// checks put a Proxy between workstation and server to read or cut the traffic.
class TestFiles final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    Server m_server;

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<QTemporaryDir>();
        // An apostrophe in the profile path must survive the copy statement.
        QVERIFY(QDir(m_home->path()).mkpath("o'neil"));
        // Set before any Station exists, because the backup folder is expected under this home;
        // backupIsDailyForcedAndRotated checks that its path contains the apostrophe.
        qputenv("HOME", QDir(m_home->path()).filePath("o'neil").toUtf8());
        qunsetenv("USERPROFILE");
        m_server.demo(kPassword);
        m_server.start();
    }
    // Qt Test calls this before each test function and again for each data row, so the call is
    // renewed for all of them.
    void init() { testsupport::failOnWarnings(); }

    // Workstation a goes through the proxy so its push can be read, while b talks to the server
    // directly. The content is followed from a's file to the request body, then to b's downloaded
    // copy.
    void attachmentTravelsAsBase64AndDownloadsById() {
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        QByteArray bytes(4096, Qt::Uninitialized);
        // Random values cover zero bytes and bytes above 127, which would be damaged if the
        // content were handled as text anywhere on the way.
        for (char& c : bytes)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        const QString local = QDir(a.dir.path()).filePath("scan.png");
        writeAll(local, bytes);
        const QString patient = a->db().insert("cl_patients", {{"name", "مريض الصورة"}});
        const QString id = Ulid::next();
        // The "file:" key followed by the row id tells this workstation where its copy lies. It is
        // local knowledge: the row itself carries only the shared path, and b has no such key
        // until it downloads.
        a->db().put("file:" + id, local);
        a->db().insert("cl_attachments", {{"id", id},
                                          {"patient_id", patient},
                                          {"title", "صورة"},
                                          {"path", "clinic/1/desktop/" + id + ".png"},
                                          {"mime", "image/png"},
                                          {"size", bytes.size()}});
        // Drops the requests made while linking, so only those of the next synchronisation are
        // examined.
        proxy.clearSeen();
        await(a->syncNow());
        QCOMPARE(a->syncState(), SyncState::idle);
        // The push body holds a "files" object that maps a row id to Base64 text. If several
        // pushes were seen, the last one decides, so the file is expected in the final push.
        QByteArray sent;
        for (const auto& r : proxy.seen())
            if (r.target.endsWith("/push"))
                sent = QByteArray::fromBase64(QJsonDocument::fromJson(r.body)
                                                  .object()
                                                  .value("files")
                                                  .toObject()
                                                  .value(id)
                                                  .toString()
                                                  .toLatin1());
        QCOMPARE(sent, bytes);

        await(b->syncNow());
        const QString path = await(b->attachmentPath(id));
        // Downloads land in the one folder of copies, beside the database.
        QCOMPARE(path, QDir(attachmentFolder(*b.desk)).filePath(id + ".png"));
        QVERIFY(path.startsWith(b.dir.path()));
        QCOMPARE(readAll(path), bytes);
        // The download is recorded under the same key that a filled by hand, and asking again
        // gives the same path.
        QCOMPARE(b->db().get("file:" + id).value_or(QString()), path);
        QCOMPARE(await(b->attachmentPath(id)), path);
    }

    // Attachments leave a few at a time beside the ordinary rows: no push grows past what the
    // server accepts, and a single large scan still goes, alone with its row.
    void manyLargeScansLeaveOverSeveralPushes() {
        constexpr int kScans = 30;
        // Base64 turns three bytes into four characters, so one scan of 19,922,944 bytes becomes
        // 26,563,928 characters, about 25.3 MiB. That fits below the 32 MiB checked further down,
        // but two scans would need about 50.7 MiB, so each must travel in its own push.
        constexpr qint64 kScanBytes = 19LL * 1024 * 1024;
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = a->db().insert("cl_patients", {{"name", "مريض الصور"}});
        // Sparse files: the scans take no room on this side.
        QStringList scans;
        for (int k = 0; k < kScans; ++k) {
            const QString local = QDir(a.dir.path()).filePath(QStringLiteral("scan%1.png").arg(k));
            QFile f(local);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(kScanBytes));
            const QString id = Ulid::next();
            a->db().put("file:" + id, local);
            a->db().insert("cl_attachments", {{"id", id},
                                              {"patient_id", patient},
                                              {"title", "صورة"},
                                              {"path", "clinic/1/desktop/" + id + ".png"},
                                              {"mime", "image/png"},
                                              {"size", kScanBytes}});
            scans << id;
        }
        QStringList ordinary;
        for (int k = 0; k < 10; ++k)
            ordinary << a->db().insert("cl_patients", {{"name", QStringLiteral("مريض %1").arg(k)}});
        // Each push is read as it passes and not kept: thirty of them would hold 800 MB.
        struct Push {
            // Length of the whole request body, Base64 content included.
            qsizetype bytes;
            int files;
            // Number of cl_patients rows in this push, or zero when the table is absent.
            qsizetype patients;
        };
        QList<Push> pushes;
        // The rule sees each request as it passes and returns a default Action, which lets it
        // through to the server. Clearing the seen list here keeps the proxy from piling up the
        // large bodies.
        proxy.setRule([&proxy, &pushes](const HttpRequest& r) {
            if (r.target.endsWith("/push")) {
                // Files come last and Base64 has no quotes: four per file after the key.
                const qsizetype at = r.body.indexOf(",\"files\":{");
                // Cuts the body before the files and closes the outer object again, so the rows
                // can be parsed without the large Base64 text. For example
                // {"tables":{...},"files":{"id":"AAAA"}} becomes {"tables":{...}}.
                const QByteArray head = at < 0 ? r.body : r.body.left(at) + '}';
                // The searched text is ten characters long, so counting starts at the first file
                // key. What remains for one file, "id":"AAAA"}}, has four quotes, and 4 / 4 gives
                // 1.
                const int files = at < 0 ? 0 : static_cast<int>(r.body.mid(at + 10).count('"') / 4);
                pushes.append({r.body.size(), files,
                               QJsonDocument::fromJson(head)
                                   .object()
                                   .value("tables")
                                   .toObject()
                                   .value("cl_patients")
                                   .toArray()
                                   .size()});
            }
            proxy.clearSeen();
            return Action{};
        });
        QElapsedTimer clock;
        clock.start();
        // Ten minutes are allowed because about 797 MB of request bodies pass through the proxy.
        await(a->syncNow(), 600000);
        qInfo("30 scans sent in %lld ms", static_cast<long long>(clock.elapsed()));
        QCOMPARE(a->syncState(), SyncState::idle);
        QCOMPARE(a->pending(), 0);

        int filesSent = 0;
        for (const Push& p : pushes) {
            QVERIFY2(p.bytes < 32LL * 1024 * 1024, qPrintable(QString::number(p.bytes)));
            QVERIFY(p.files <= 1);
            filesSent += p.files;
        }
        // With at most one file per push, thirty scans need at least thirty pushes; rows may also
        // leave in pushes without a file, so more are accepted. The sum below shows that no scan
        // was skipped or sent twice.
        QVERIFY(pushes.size() >= kScans);
        // Eleven is the patient who owns the scans plus the ten ordinary ones.
        QCOMPARE(pushes.first().patients, 11); // the patients did not wait behind the scans
        QCOMPARE(filesSent, kScans);

        await(b->syncNow());
        for (const QString& id : ordinary)
            QVERIFY(b->db().find("cl_patients", id));
        // Filtered by patient because the shared server also hands b the attachments of earlier
        // tests.
        QCOMPARE(count(b, "SELECT COUNT(*) FROM cl_attachments WHERE patient_id = ?", {patient}),
                 kScans);
        const QString path = await(b->attachmentPath(scans.last()));
        QCOMPARE(QFileInfo(path).size(), kScanBytes);
    }

    // An attachment row whose local copy vanished or grew past what the server accepts is not
    // sent without it: it stays pending, the log names the patient's file once, and it leaves
    // with its file as soon as the copy is back.
    void attachmentWithoutItsCopyStaysPending_data() {
        // Size given to the local copy after its row was written.
        QTest::addColumn<qint64>("brokenSize"); // -1: the copy is gone
        QTest::addColumn<QString>("why");
        QTest::newRow("copy gone")
            << qint64(-1) << QStringLiteral("نسخته على هذا الجهاز لم تعد موجودة");
        // 20,971,521 bytes, a single byte over the limit, so the boundary itself is tested.
        QTest::newRow("copy grown past 20 MiB")
            << qint64(20LL * 1024 * 1024 + 1)
            << QStringLiteral("نسخته على هذا الجهاز صارت أكبر من 20 ميغا");
    }
    void attachmentWithoutItsCopyStaysPending() {
        QFETCH(qint64, brokenSize);
        QFETCH(QString, why);
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        // One past the highest file number this workstation knows, or 1 when the table is empty,
        // since COALESCE turns the null maximum into 0.
        const qint64 next =
            util::i(a->db().scalar("SELECT COALESCE(MAX(file_no), 0) + 1 FROM cl_patients"));
        const QString patient =
            a->db().insert("cl_patients", {{"name", "مريض الملف الضائع"}, {"file_no", next}});
        // The patient leaves first, so the attachment is the only row that can stay pending and
        // the file number in the log text is already final.
        await(a->syncNow());
        // The number the server kept (it renumbers one another workstation used).
        const qint64 fileNo = util::i(a->db().find("cl_patients", patient)->value("file_no"));
        const QString local = QDir(a.dir.path()).filePath("scan.png");
        const QByteArray bytes("a scan of the lower jaw");
        writeAll(local, bytes);
        const QString id = Ulid::next();
        a->db().put("file:" + id, local);
        a->db().insert("cl_attachments", {{"id", id},
                                          {"patient_id", patient},
                                          {"title", "صورة"},
                                          {"path", "clinic/1/desktop/" + id + ".png"},
                                          {"mime", "image/png"},
                                          {"size", bytes.size()}});
        // The copy is broken only after the row is stored. The row still says 23 bytes, so the
        // outcome has to come from the file on disk and not from the recorded size.
        if (brokenSize < 0) {
            QVERIFY(QFile::remove(local));
        } else {
            QFile f(local);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(brokenSize));
        }
        // U+2066 and U+2069 isolate the number as left-to-right text, so its digits do not disturb
        // the order of the surrounding Arabic sentence. They are part of the string and must match
        // exactly.
        const QString text = QStringLiteral("لم يُرسل ملف مرفق من ملف مريض رقم ") + QChar(0x2066) +
                             QString::number(fileNo) + QChar(0x2069) + QStringLiteral(": ") + why +
                             QStringLiteral("، فبقي بانتظار الإرسال حتى يعود أو يُحذف.");
        // The second run meets the same pending row and must neither send it nor add another log
        // entry.
        for (int run = 0; run < 2; ++run) {
            proxy.clearSeen();
            await(a->syncNow());
            QCOMPARE(a->syncState(), SyncState::idle);
            QCOMPARE(a->pending(), 1);
            // The id is searched for in the body of each request, so the row may not slip out
            // without its file under any target.
            for (const auto& r : proxy.seen())
                QVERIFY(!r.body.contains(id.toUtf8()));
            // Logged once, however many synchronisations meet the row.
            QCOMPARE(a->syncLog().size(), 1);
            const QJsonObject entry = a->syncLog().first();
            QCOMPARE(entry.value("type").toString(), QStringLiteral("error"));
            QCOMPARE(entry.value("table").toString(), QStringLiteral("cl_attachments"));
            QCOMPARE(entry.value("id").toString(), id);
            QCOMPARE(entry.value("text").toString(), text);
        }
        await(b->syncNow());
        QVERIFY(!b->db().find("cl_attachments", id));

        // The removal is the first operand, so it is attempted in both cases. When the copy is
        // already gone it returns false and the second operand accepts that.
        QVERIFY(QFile::remove(local) || brokenSize < 0);
        // Written to the path already stored under the "file:" key, so the file's return alone is
        // enough and no row has to be touched.
        writeAll(local, bytes);
        await(a->syncNow());
        QCOMPARE(a->pending(), 0);
        await(b->syncNow());
        QVERIFY(b->db().find("cl_attachments", id));
        QCOMPARE(readAll(await(b->attachmentPath(id))), bytes);
    }

    // A row that came from the server has its file there: edited on a workstation that never
    // held a copy, it still leaves.
    void pulledAttachmentEditedWithoutACopyLeaves() {
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = a->db().insert("cl_patients", {{"name", "مريض الصورة المشتركة"}});
        const QString local = QDir(a.dir.path()).filePath("xray.png");
        writeAll(local, "x-ray");
        const QString id = Ulid::next();
        a->db().put("file:" + id, local);
        // The recorded size of 5 is the length of "x-ray".
        a->db().insert("cl_attachments", {{"id", id},
                                          {"patient_id", patient},
                                          {"title", "أشعة"},
                                          {"path", "clinic/1/desktop/" + id + ".png"},
                                          {"mime", "image/png"},
                                          {"size", 5}});
        await(a->syncNow());
        await(b->syncNow());
        // Synchronising brings the row but not its content, so b really has no copy when it edits
        // the title. This is the condition the test rests on.
        QVERIFY(!b->db().get("file:" + id));
        b->db().update("cl_attachments", id, {{"title", "أشعة بانورامية"}});
        await(b->syncNow());
        QCOMPARE(b->pending(), 0);
        // Unlike a row created here whose copy is lost, this one causes no log entry.
        QVERIFY(b->syncLog().isEmpty());
        await(a->syncNow());
        QCOMPARE(util::s(a->db().find("cl_attachments", id)->value("title")),
                 QStringLiteral("أشعة بانورامية"));
    }

    // Each row breaks the id format in a different way. The ids with a separator and with upper
    // case have 26 characters, the length of a ULID, so a check of length alone would let them
    // pass.
    void attachmentIdThatIsNotARowIdNeverBecomesAPath_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent folders") << "../../../../etc/passwd";
        QTest::newRow("separator inside") << "01jabcdefghjkmnpqrst/vwxyz";
        QTest::newRow("upper case") << "01JABCDEFGHJKMNPQRSTVWXYZ0";
        QTest::newRow("too short") << "01jabc";
        QTest::newRow("empty") << "";
    }
    void attachmentIdThatIsNotARowIdNeverBecomesAPath() {
        QFETCH(QString, id);
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kDoctor, kPassword, kSlug);
        proxy.clearSeen();
        // Stays empty when nothing is thrown, so a call that succeeds fails the comparison below.
        QString failure;
        try {
            await(s->attachmentPath(id));
        } catch (const ApiError& e) {
            failure = e.message();
        }
        QCOMPARE(failure, QStringLiteral("معرّف الملف غير صالح."));
        // The id is refused before any request is made, and the folder of copies stays empty as
        // well.
        QVERIFY(proxy.seen().isEmpty());
        QVERIFY(names(attachmentFolder(*s.desk)).isEmpty());
    }

    // Starts from nine old copies and follows three backup() calls: the first of the day, a
    // repeated one, and a forced one. The folder listing after them shows how many copies are
    // kept.
    void backupIsDailyForcedAndRotated() {
        Station s;
        // A recognisable value that is read back from the copy to show that it holds this
        // database.
        s->db().put("marker", "backup-me");
        const QString folder = Desk::backupDir();
        QVERIFY(folder.contains("o'neil"));
        QDir(folder).removeRecursively(); // the sign-ins of other tests made their copies
        QDir().mkpath(folder);
        for (int day = 1; day <= 9; ++day)
            writeAll(
                QDir(folder).filePath(QStringLiteral("quorvel-clinic-2020-01-0%1.db").arg(day)),
                "old");
        const QString daily = QDir(folder).filePath("quorvel-clinic-" + util::today() + ".db");
        const QString before =
            QDir(folder).filePath("quorvel-clinic-" + util::today() + "-before-update.db");

        // Sets the folder to 0705, open to other users, so the 0700 found afterwards can only come
        // from backup().
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
        await(s->backup());
        QVERIFY(QFile::exists(daily));
        // Copies hold health data: private to the user, older copies included.
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(daily), 0600);
        QCOMPARE(modeOf(QDir(folder).filePath("quorvel-clinic-2020-01-09.db")), 0600);
        QVERIFY(s->db().get("last_backup"));
        {
            // The scope releases the copy before the folder is listed and the file is overwritten.
            const auto copy = LocalDb::openAt(daily);
            QCOMPARE(copy->get("marker").value_or(QString()), QStringLiteral("backup-me"));
        }
        // Nine old copies and today's make ten. Seven are kept, so those of 1 to 3 January are
        // gone.
        QStringList expected{
            "quorvel-clinic-2020-01-04.db",           "quorvel-clinic-2020-01-05.db",
            "quorvel-clinic-2020-01-06.db",           "quorvel-clinic-2020-01-07.db",
            "quorvel-clinic-2020-01-08.db",           "quorvel-clinic-2020-01-09.db",
            "quorvel-clinic-" + util::today() + ".db"};
        QCOMPARE(names(folder), expected);

        // One daily copy per day; the before-update copy replaces its namesake.
        writeAll(daily, "today-already");
        // Without the forced flag an existing copy for today is left as it is, which the
        // placeholder text shows.
        await(s->backup());
        QCOMPARE(readAll(daily), QByteArray("today-already"));
        writeAll(before, "stale");
        await(s->backup(true));
        // An SQLite database file begins with this text, so the stale content was replaced by a
        // real database.
        QVERIFY(readAll(before).startsWith("SQLite format 3"));
        // The before-update copy counts towards the seven: it would be the eighth, so the oldest
        // one left, 4 January, is removed.
        QCOMPARE(names(folder).size(), 7);
        QVERIFY(names(folder).contains(QFileInfo(before).fileName()));
        QVERIFY(!names(folder).contains("quorvel-clinic-2020-01-04.db"));
        for (const QString& n : names(folder))
            QVERIFY(!n.endsWith(".part"));
    }

    // The expected values hold while the product version is 3.6.0 and have to be revised when it
    // changes. In the 3.10.0 row a textual comparison would put "1" before "6" and call it older;
    // compared as numbers, 10 is greater than 6.
    void versionComparisonIsNumeric_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("newer");
        QTest::newRow("same") << "3.6.0" << false;
        QTest::newRow("patch") << "3.6.1" << true;
        QTest::newRow("two parts") << "3.7" << true;
        QTest::newRow("numeric not textual") << "3.10.0" << true;
        QTest::newRow("build suffix") << "3.6.0+27" << false;
        QTest::newRow("words") << "beta.7" << false;
        QTest::newRow("older") << "3.5.9" << false;
        QTest::newRow("empty") << "" << false;
    }
    void versionComparisonIsNumeric() {
        QFETCH(QString, remote);
        QFETCH(bool, newer);
        QCOMPARE(DeskProbe::newer(remote, clinicProduct().version), newer);
    }

    // Publishes a release, lets a workstation find it, then installs it twice: once with altered
    // content on the server and once with the original restored.
    void updateIsVerifiedBackedUpAndStarted() {
        QTemporaryDir work;
        const QString marker = QDir(work.path()).filePath("installer-ran");
        // Set before the installer is started, so that the script inherits it and knows where to
        // write.
        qputenv("QUORVEL_TEST_MARKER", marker.toUtf8());
        const QString script = QDir(work.path()).filePath("setup.run");
        writeAll(script, "#!/bin/sh\necho \"$@\" > \"$QUORVEL_TEST_MARKER\"\n");
        const QJsonObject release = m_server.admin(
            {"add-release", "--version", "3.7.0", "--notes", "إصلاحات", "--file", script});

        Station s;
        linkAndSync(s, m_server.url(), kOwner, kPassword, kSlug);
        await(s->checkUpdate());
        QVERIFY(s->update());
        QCOMPARE(s->update()->value("version").toString(), QStringLiteral("3.7.0"));
        QCOMPARE(s->update()->value("notes").toString(), QStringLiteral("إصلاحات"));

        // A tampered installer is refused and never run.
        const QString stored = QDir(m_server.dataDir())
                                   .filePath("releases/" + s->update()->value("sha256").toString());
        // Kept so the original can be put back for the second attempt.
        const QByteArray good = readAll(stored);
        QVERIFY(!good.isEmpty());
        // The stored file is named after its SHA-256. Its content changes while the manifest keeps
        // the old hash, so the two no longer match.
        writeAll(stored, good + "\necho tampered\n");
        // Remains -1 as long as the exit handler is not called.
        int exitCode = -1;
        DeskProbe::exitHandler(*s.desk, [&exitCode](int code) { exitCode = code; });
        await(s->installUpdate());
        QCOMPARE(s->syncMessage().value_or(QString()),
                 QStringLiteral("تعذّر التحديث: ملف التحديث غير سليم، حاول مرة أخرى."));
        // A failed attempt clears the progress but keeps the offer, so installing can be tried
        // again without a new check.
        QVERIFY(!s->updateProgress());
        QVERIFY(s->update());
        QCOMPARE(exitCode, -1);
        QVERIFY(!QFile::exists(marker));

        writeAll(stored, good);
        await(s->installUpdate());
        // The same handler now receives 0: the application asks to exit once the installer is
        // under way.
        QCOMPARE(exitCode, 0);
        QCOMPARE(s->updateProgress().value_or(0), 1.0);
        QVERIFY(
            QFile::exists(QDir(Desk::backupDir())
                              .filePath("quorvel-clinic-" + util::today() + "-before-update.db")));
        // The installer is a separate process, so its result has to be waited for. The shell
        // creates the marker before echo fills it, so existence alone is not enough and the
        // content is checked too.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && !readAll(marker).isEmpty(), 10000);
        QCOMPARE(readAll(marker).trimmed(), QByteArray("/SILENT /NOCANCEL /SUPPRESSMSGBOXES"));
        Q_UNUSED(release);
    }

    // The sync loop starts the update check without waiting for it; a workstation closed
    // while the manifest is on its way is left alone when the answer arrives.
    void updateCheckEndsQuietlyAfterItsWorkstationCloses() {
        QTemporaryDir work;
        const QString script = QDir(work.path()).filePath("setup.run");
        writeAll(script, "#!/bin/sh\n");
        m_server.admin({"add-release", "--version", "3.8.0", "--file", script});
        Station s;
        linkAndSync(s, m_server.url(), kOwner, kPassword, kSlug);
        // A QCoro task starts running when it is called, so the check is already under way when
        // the workstation is destroyed on the next line.
        QCoro::Task<void> check = s->checkUpdate();
        s.desk.reset();
        // The task is moved because it cannot be copied.
        await(std::move(check), 10000); // throws unless the check has ended
    }

    void salesContactComesFromServerAndIsKept() {
        Proxy proxy(m_server.url());
        Station s;
        // The number is entered with a plus sign, spaces, brackets and a dash; the link and the
        // kept value hold digits only, 963114445566.
        m_server.admin({"set-contact", "--whatsapp", "+963 (11) 444-5566"});
        const QString message = QStringLiteral("مرحباً، أريد الاشتراك في كورفيل للعيادات. ");
        const QString link = await(s->salesWhatsApp(proxy.url(), message));
        // Percent-encoding covers the Arabic letters and the trailing space, which becomes %20, so
        // the whole message survives in the query.
        QCOMPARE(link, "https://wa.me/963114445566?text=" +
                           QString::fromLatin1(QUrl::toPercentEncoding(message)));
        // The key includes the server address, so a number is kept separately for each server.
        QCOMPARE(s->db().get("sales_wa:" + proxy.url()).value_or(QString()),
                 QStringLiteral("963114445566"));

        proxy.close(); // the kept number serves while the server is away
        QVERIFY(
            await(s->salesWhatsApp(proxy.url(), "x")).startsWith("https://wa.me/963114445566?"));
        // This workstation has kept no number and the server cannot be reached, so the environment
        // variable supplies it.
        Station fresh;
        qputenv("QUORVEL_SALES_WHATSAPP", "963000111222");
        QVERIFY(await(fresh->salesWhatsApp(proxy.url(), "x"))
                    .startsWith("https://wa.me/963000111222?"));
        qunsetenv("QUORVEL_SALES_WHATSAPP");
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
