// Linking, the protected device token, sign-in online and offline with its throttle, the
// background password check, the inactive-member lock-out, relinking and unlinking.
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/verifier.h"
#include "desk/testing/desk_probe.h"
#include "e2e.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

using namespace e2e;

namespace {
const QString kPassword = QStringLiteral("clinic-pass-1");
} // namespace

// The tests share one running server, and each boots its own Station. Changes to a member's
// password or activity stay on that server, so tests that need them add their own member first.
class TestAccount final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    Server m_server;
    QString m_ws;

    // A member of the demo account made for one test, so tests do not share credentials.
    QString addMember(const QString& name, const QString& role = QStringLiteral("reception")) {
        // The name becomes the first part of the e-mail, so each test must use a different one on
        // the shared server.
        const QString email = name + QStringLiteral("@shifa.example");
        m_server.admin({"add-member", "--account", "1", "--email", email, "--name", name, "--role",
                        role, "--password", kPassword, "--kdf-iterations", "1000"});
        return email;
    }

    // Whether the event loop turned while a worker thread was busy, between start and stop:
    // the offline verifier's derivations must not hold the window still.
    class WorkerWatch final {
    public:
        // The ticker fires only when the calling thread's event loop turns. A derivation on that
        // thread would block every tick and leave the pool idle, so the flag would stay false.
        explicit WorkerWatch(QObject* context) {
            m_ticker.setInterval(5);
            QObject::connect(&m_ticker, &QTimer::timeout, context, [this] {
                if (QThreadPool::globalInstance()->activeThreadCount() > 0) m_turned = true;
            });
            m_ticker.start();
        }
        // Stops the ticker as well, so later work on the pool cannot change the answer. Read it
        // straight after the awaited call.
        [[nodiscard]] bool turned() {
            m_ticker.stop();
            return m_turned;
        }

    private:
        QTimer m_ticker;
        bool m_turned = false;
    };

    // Gives the message of a refused sign-in, or an empty string when it succeeds. Only ApiError
    // is caught; a time-out or any other exception still fails the test.
    static QString signInError(Station& s, const QString& email, const QString& password) {
        try {
            await(s->signIn(email, password));
        } catch (const ApiError& e) {
            return e.message();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<QTemporaryDir>();
        // Set before the server and the stations start, so whatever looks up the home folder, the
        // child process included, finds the temporary one.
        qputenv("HOME", m_home->path().toUtf8());
        // The demo data is written by a separate run that ends before the server opens the same
        // folder.
        m_server.demo(kPassword);
        m_server.start();
    }
    void init() { testsupport::failOnWarnings(); }

    void linkOffersWorkspacesThenFirstSyncFillsEverything() {
        Station s;
        // Without a slug, an owner of two workspaces gets the list back. Nothing is linked yet:
        // the stage stays at setup and no "link" entry is stored.
        const auto choices = await(s->link(kOwner, m_server.url(), kPassword, std::nullopt));
        QVERIFY(choices);
        QStringList slugs;
        for (const auto& w : *choices)
            slugs << w.value("slug").toString();
        slugs.sort();
        QCOMPARE(slugs, (QStringList{"shifa-dental", "shifa-family"}));
        QCOMPARE(s->stage(), Stage::setup);
        QVERIFY(!s->db().get("link"));

        // The offline verifier's slow derivation runs on a worker while the loop turns.
        WorkerWatch deriving(this);
        // The same member with spaces and capitals is accepted, and with a slug given no list
        // comes back. The watch is created just before, so it covers the whole call.
        QVERIFY(!await(
            s->link(QStringLiteral("  Owner@Shifa.example "), m_server.url(), kPassword, kSlug)));
        QVERIFY(deriving.turned());
        QCOMPARE(s->stage(), Stage::setup);
        QCOMPARE(s->wsSlug(), kSlug);
        QVERIFY(s->user());

        QList<double> steps;
        QString lastLabel;
        // Changes without a progress value are passed over, so `steps` holds only what was
        // reported during the pull.
        connect(s.desk.get(), &Desk::changed, this, [&] {
            if (!s->pullProgress()) return;
            steps << *s->pullProgress();
            lastLabel = s->pullLabel();
        });
        await(s->firstSync());
        s->stopLoop();
        await(s->syncNow());
        QCOMPARE(s->stage(), Stage::ready);
        // Progress is cleared at the end, so its absence means that no pull is running. The
        // recorded values start at 0, end at 1 and never go back.
        QVERIFY(!s->pullProgress());
        QVERIFY(steps.size() >= 2);
        QCOMPARE(steps.first(), 0.0);
        QCOMPARE(steps.last(), 1.0);
        QVERIFY(std::is_sorted(steps.cbegin(), steps.cend()));
        QCOMPARE(lastLabel, QStringLiteral("آخر البيانات"));
        QVERIFY(count(s, "SELECT COUNT(*) FROM drugs") > 0);
        // The count of drugs lacking a search text or key must be 0, so the first synchronisation
        // has to fill these columns for every row, not only copy the data.
        QCOMPARE(count(s, "SELECT COUNT(*) FROM drugs WHERE search IS NULL OR search = '' OR skey "
                          "IS NULL"),
                 0);
        QVERIFY(s->members().size() >= 4);
        QVERIFY(!s->account().isEmpty());
        // the payment methods come in the account's own order (cash first, as the server lists
        // them)
        QCOMPARE(s->paymentMethods().size(), 2);
        QCOMPARE(s->paymentMethods().first().first, QStringLiteral("cash"));
        QCOMPARE(s->account().value("payment_methods_order").toArray().size(), 2);
        QVERIFY(!s->wsName().isEmpty());
        // The database must carry the id of the linked workspace, in agreement with the workspace
        // object on the Desk.
        QCOMPARE(s->db().workspaceId(), s->workspace().value("id").toInteger());
        QVERIFY(!s->db().get("cursor").value_or(QString()).isEmpty());
        QVERIFY(s->db().getJson("rates"));
        QVERIFY(s->isOwner());
        QCOMPARE(s->syncState(), SyncState::idle);
    }

    void deviceTokenIsStoredProtected() {
        Station s;
        linkAndSync(s, m_server.url(), kOwner, kPassword, kSlug);
        // The token is readable in memory but must not appear in the stored "link" entry. Reading
        // the database file as raw bytes also finds copies left outside that entry.
        const QString token = s->api()->token();
        QVERIFY(!token.isEmpty());
        const QString stored = s->db().getJson("link")->value("token").toString();
        QVERIFY(!stored.contains(token));
        QFile db(s->db().path());
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY(!db.readAll().contains(token.toUtf8()));
        // These checks apply only where the token is kept in a file. Group and others must have no
        // rights on the folder, while its owner needs the execute right to enter it.
        if (stored.startsWith("file:")) {
            const QString dir = QDir(s.dir.path()).filePath(".secure");
            const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            QCOMPARE(QFileInfo(dir).permissions() & others, QFile::Permissions());
            QVERIFY(QFileInfo(dir).permissions().testFlag(QFile::ExeOwner));
            const auto files = QDir(dir).entryInfoList(QDir::Files);
            QCOMPARE(files.size(), 1);
            // The file itself needs no execute right even for its owner, so that bit is checked
            // along with those of group and others.
            QCOMPARE(files.first().permissions() & (others | QFile::ExeOwner),
                     QFile::Permissions());
        }

        // A restart reads the token back; a token found in clear is used and protected.
        s.restart();
        QCOMPARE(s->stage(), Stage::locked);
        QCOMPARE(s->api()->token(), token);
        // Puts the token back in clear text and restarts. The station must go on using it, and
        // must have replaced the stored value with a protected one by the time it is up.
        QJsonObject link = *s->db().getJson("link");
        link.insert("token", token);
        s->db().putJson("link", link);
        s.restart();
        QCOMPARE(s->api()->token(), token);
        QVERIFY(!s->db().getJson("link")->value("token").toString().contains(token));
        // A sign-in and a synchronisation at the end show that the token still works with the
        // server, beyond being equal as text.
        await(s->signIn(kOwner, kPassword));
        s->stopLoop();
        await(s->syncNow());
        QCOMPARE(s->syncState(), SyncState::idle);
    }

    void signInOnlineThenOfflineWithThrottle() {
        // Declared before the station, so it is destroyed after it. The station is linked through
        // the proxy's address, which lets close() take it offline while the server itself runs on.
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        // Exists on the server but never signs in on this workstation; the offline refusal further
        // down depends on that.
        const QString nurse = addMember("nurse");
        s->lock();

        // First sign-in of a member on this workstation needs the server.
        await(s->signIn(kDoctor, kPassword));
        s->stopLoop();
        await(s->syncNow());
        QCOMPARE(s->stage(), Stage::ready);
        QCOMPARE(s->userName(), s->memberName(s->user()->value("id").toVariant()));
        QVERIFY(s->isDoctor());
        QCOMPARE(s->lastEmail().value_or(QString()), kDoctor);
        // The online sign-in leaves a record under "pw:" and the e-mail. Every later offline
        // sign-in of this member is answered from it.
        QVERIFY(s->db().getJson("pw:" + kDoctor));
        s->lock();

        proxy.close();
        // The spaces and capitals must lead to the same stored record, so the address is brought
        // to one form before the lookup.
        await(s->signIn(QStringLiteral("  DOCTOR@shifa.example "), kPassword));
        s->stopLoop();
        QCOMPARE(s->stage(), Stage::ready);
        s->lock();

        QCOMPARE(
            signInError(s, nurse, kPassword),
            QStringLiteral("هذا الحساب لم يدخل على هذا الجهاز من قبل، ويلزم الإنترنت لأول دخول."));
        // A member unknown to this workstation is refused without counting as a failed attempt.
        // The five wrong passwords below therefore start from 0.
        QCOMPARE(DeskProbe::failedSignIns(*s.desk), 0);

        for (int k = 1; k <= 5; ++k)
            QCOMPARE(signInError(s, kDoctor, "wrong"), QStringLiteral("كلمة المرور غير صحيحة."));
        QCOMPARE(DeskProbe::failedSignIns(*s.desk), 5);
        // After five failures even the right password is refused, so the wait is checked before
        // the password.
        const QString blocked = signInError(s, kDoctor, kPassword);
        QVERIFY2(blocked.startsWith(QStringLiteral("محاولات كثيرة. انتظر ")), qPrintable(blocked));
        // Split at spaces, the message has the seconds at index 3, after three words. The wait is
        // about 30 seconds, with one second allowed either way.
        const int seconds = blocked.split(' ').value(3).toInt();
        QVERIFY2(seconds >= 29 && seconds <= 31, qPrintable(blocked));
        QCOMPARE(s->stage(), Stage::locked);
        QVERIFY(s->blockedUntil() > QDateTime::currentDateTime().addSecs(25));
    }

    // The offline verifier is a slow salted derivation with its parameters beside it; one of
    // the older form still lets its member in once and is then replaced.
    void offlineVerifierIsSlowAndOldOnesAreReplaced() {
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kDoctor, kPassword, kSlug);
        // Kept for its "user" object, which goes into the older record below and must survive the
        // replacement.
        const QJsonObject fresh = s->db().getJson("pw:" + kDoctor).value();
        QCOMPARE(fresh.value("kdf").toString(), QStringLiteral("pbkdf2-sha256"));
        QVERIFY(fresh.value("rounds").toInt() >= 600000);
        QCOMPARE(QByteArray::fromBase64(fresh.value("salt").toString().toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(fresh.value("hash").toString().toLatin1()).size(), 32);

        const QString salt = QStringLiteral("b2xkLXNhbHQ=");
        const QString oldHash = OfflineVerifier::legacyHash(kDoctor, kPassword, salt);
        // Overwrites the new record with one of the older form for the same password: no "kdf", no
        // "rounds", another salt.
        s->db().putJson(
            "pw:" + kDoctor,
            QJsonObject{{"salt", salt}, {"hash", oldHash}, {"user", fresh.value("user")}});
        s->lock();
        proxy.close(); // offline: only the stored verifier can answer
        QCOMPARE(signInError(s, kDoctor, "wrong"), QStringLiteral("كلمة المرور غير صحيحة."));
        // A wrong password must leave the older record as it was. Only a successful check proves
        // the password from which the new record is made.
        QCOMPARE(s->db().getJson("pw:" + kDoctor).value().value("hash").toString(), oldHash);
        QCOMPARE(signInError(s, kDoctor, kPassword), QString());
        s->stopLoop();
        const QJsonObject upgraded = s->db().getJson("pw:" + kDoctor).value();
        QCOMPARE(upgraded.value("kdf").toString(), QStringLiteral("pbkdf2-sha256"));
        QVERIFY(upgraded.value("rounds").toInt() >= 600000);
        // A new salt and hash show that the record was derived again from the typed password, and
        // not just given new fields around the old hash.
        QVERIFY(upgraded.value("salt").toString() != salt);
        QVERIFY(upgraded.value("hash").toString() != oldHash);
        QCOMPARE(upgraded.value("user"), fresh.value("user"));
        s->lock();
        // The replacement must refuse and accept on its own, since the older record is gone and
        // the server cannot be reached.
        QCOMPARE(signInError(s, kDoctor, "wrong"), QStringLiteral("كلمة المرور غير صحيحة."));
        // Checking the password against the stored verifier runs on a worker as well.
        WorkerWatch checking(this);
        QCOMPARE(signInError(s, kDoctor, kPassword), QString());
        QVERIFY(checking.turned());
        s->stopLoop();
        QCOMPARE(s->stage(), Stage::ready);
    }

    void changedPasswordLocksAtBackgroundCheck() {
        Station s;
        linkAndSync(s, m_server.url(), kOwner, kPassword, kSlug);
        const QString email = addMember("clerk");
        s->lock();
        // The first sign-in stores the offline record that the later one, after the password has
        // changed on the server, is let in by.
        await(s->signIn(email, kPassword));
        s->stopLoop();
        await(s->syncNow());
        s->lock();

        m_server.admin({"set-member", "--email", email, "--password", "changed-pass",
                        "--kdf-iterations", "1000"});
        await(s->signIn(email, kPassword)); // the offline credential still matches
        s->stopLoop();
        // Sign-in succeeds first and the server is asked afterwards, so the lock comes later. The
        // macro keeps the event loop turning for up to 20 seconds, which the background check
        // needs.
        QTRY_COMPARE_WITH_TIMEOUT(s->stage(), Stage::locked, 20000);
        QCOMPARE(DeskProbe::lockMessage(*s.desk).value_or(QString()),
                 QStringLiteral("تغيّرت كلمة المرور على الموقع. ادخل بكلمة المرور الجديدة."));
        // The stored record goes with the lock. The old password then has nothing to match here,
        // and the next attempt gets the message for a wrong e-mail or password.
        QVERIFY(!s->db().get("pw:" + email));
        QCOMPARE(signInError(s, email, kPassword),
                 QStringLiteral("البريد أو كلمة المرور غير صحيحة."));
        // The new password must work at once, so the lock concerns the old one and not the member.
        await(s->signIn(email, "changed-pass"));
        s->stopLoop();
        QCOMPARE(s->stage(), Stage::ready);
        await(s->syncNow());
    }

    void inactiveMemberLockedAtNextPull() {
        Station s;
        linkAndSync(s, m_server.url(), kOwner, kPassword, kSlug);
        const QString email = addMember("assistant");
        s->lock();
        await(s->signIn(email, kPassword));
        s->stopLoop();
        await(s->syncNow());
        QCOMPARE(s->stage(), Stage::ready);

        m_server.admin({"set-member", "--email", email, "--inactive"});
        // Nothing tells the station directly; it learns that the member is inactive from this
        // synchronisation and locks within it.
        await(s->syncNow());
        QCOMPARE(s->stage(), Stage::locked);
        QVERIFY(!s->user());
        QCOMPARE(DeskProbe::lockMessage(*s.desk).value_or(QString()),
                 QStringLiteral("أُوقف دخولك إلى ") + s->wsName() +
                     QStringLiteral(". راجع الطبيب أو مالك الحساب."));
        // Without the stored record the member cannot get back in by going offline.
        QVERIFY(!s->db().get("pw:" + email));
    }

    void relinkRefusesWithUnsentChangesThenUnlinks() {
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        s->lock();
        proxy.close();
        // Three rows are written while offline, which makes the three waiting changes that the
        // refusal must count.
        for (int k = 0; k < 3; ++k)
            s->db().insert("cl_patients", {{"name", QStringLiteral("مريض %1").arg(k)}});
        // A returned text is the reason for refusing, and no value means it went through. After a
        // refusal the station stays locked and keeps its link, so the unsent rows are not lost.
        const auto refusal = await(s->relinkFromLock());
        QCOMPARE(refusal.value_or(QString()),
                 QStringLiteral("على هذا الجهاز 3 تغييرات بانتظار الإرسال. ادخل بحساب ") +
                     s->wsName() + QStringLiteral(" وزامن أولاً (يلزم الإنترنت)."));
        QCOMPARE(s->stage(), Stage::locked);

        proxy.reopen();
        // The same call succeeds once the server can be reached, with no sign-in in between. It
        // leaves nothing of the old link: the entry, the patient rows and the token files are
        // gone.
        QVERIFY(!await(s->relinkFromLock()));
        QCOMPARE(s->stage(), Stage::setup);
        QVERIFY(!s->api());
        QVERIFY(!s->db().get("link"));
        QCOMPARE(count(s, "SELECT COUNT(*) FROM cl_patients"), 0);
        QCOMPARE(QDir(QDir(s.dir.path()).filePath(".secure")).entryList(QDir::Files).size(), 0);
        bool unpaired = false;
        // The proxy's record shows that the server was told as well; clearing only the workstation
        // would not pass.
        for (const auto& r : proxy.seen())
            unpaired |= r.target.endsWith("/unpair");
        QVERIFY(unpaired);
    }
};

QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
