// Seeds DIR with the demo account once. The members' passwords are drawn at random on
// the first run (unless --password gives one) and kept with the other sign-in details
// in a file readable only by its owner; later runs change nothing and print that file.
#include "demo.h"

#include "admin.h"
#include "args.h"
#include "crypto.h"
#include "demo_care.h"
#include "demo_clinic.h"
#include "demo_dental.h"
#include "handlers.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <stdexcept>

namespace demo {

namespace {

// Fills a store with an account, two workspaces, members, notices, a release, the drug list and
// clinic rows, then prints the sign-in details as JSON. run() picks the path from the setting
// stored under this key: empty means seed() runs, anything else means the saved details are read
// back and keepClinicsAlive() may add appointments for today. Generated rows travel from planOf()
// through storeRows(), and currentRows() reads them back for generators that build on earlier
// rows. planOf() and currentRows() lock the database mutex themselves, so their callers must not
// hold it. The key is written last, after the credentials file.
const char kSeededKey[] = "demo_seeded";
// "0" when the demo was seeded without its clinic (--no-clinic, for tests and benches).
const char kClinicKey[] = "demo_clinic";

struct DemoMember {
    const char* email;
    const char* name;
    const char* role;
    bool active;
};

// planOf() finds the owner, doctor and reception by these e-mails, repeated in kSites and in its
// own lookup. Changing one only here makes the lookup fail, and that clinic is then skipped
// without an error.
const DemoMember kMembers[] = {
    {"owner@shifa.example", "د. سامر الحلبي", "owner", true},
    {"doctor@shifa.example", "د. ريم الخطيب", "manager", true},
    {"reception@shifa.example", "لينا العلي", "reception", true},
    {"former@shifa.example", "مازن درويش", "reception", false},
};

QString credentialsPath(const Store& store) {
    return store.dir() + QStringLiteral("/demo-credentials.json");
}

// Replaces the file instead of rewriting it. The permissions passed to open() apply only to a file
// being created, so an older copy has to be removed first or it would keep its own. Throws on a
// short write, which stops run() before the seeded key is set.
void writePrivate(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.remove();
    if (!f.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the demo credentials file");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QJsonObject workspaceSettings(int slot, const char* starts, const char* ends,
                              const QString& hours) {
    return {{"slot_minutes", slot}, {"day_starts", starts}, {"day_ends", ends}, {"hours", hours}};
}

QByteArray installerBytes() {
    // A stand-in installer: the demo release points at real, verifiable bytes.
    QByteArray bytes("MZ Quorvel Clinic demo installer 3.6.0\n");
    // Whole filler strings are appended, so the size passes the limit slightly: 39 bytes of
    // heading plus 2184 fillers of 30 bytes give 65,559. The content is the same on every call.
    while (bytes.size() < 64 * 1024)
        bytes += "quorvel-clinic-demo-installer ";
    return bytes;
}

// Stores the demo clinic's rows for `workspace` through the push path, as if `member`
// had pushed them from a workstation, so numbers, balances and pulls work as for real rows.
void storeRows(Store& store, const Workspace& workspace, qint64 memberId, const QJsonObject& body) {
    Device device;
    device.workspaceId = workspace.id;
    device.accountId = workspace.accountId;
    device.memberId = memberId;
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    constexpr qint64 kKeepVersionsSeconds = 12 * 3600;
    // The string view borrows from `bytes`, which therefore has to stay alive until the push
    // returns.
    const Response r = storePush(store, device, std::string_view(bytes.constData(), bytes.size()),
                                 QDateTime::currentSecsSinceEpoch(), kKeepVersionsSeconds);
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
    // A 200 status is not enough on its own: one entry in `problems` also ends the seeding. The
    // thrown text carries the whole answer, so the refused rows can be identified.
    if (r.status != 200 || !answer.value(QStringLiteral("problems")).toArray().isEmpty())
        throw std::runtime_error("the demo clinic's rows were refused: " + r.body);
}

struct ClinicSite {
    const char* slug;
    const char* doctor; // e-mail of the member who sees the patients
    bool dental;
    // `starts` and `ends` are minutes after midnight, and `slot` is a length in minutes.
    int slot, starts, ends, patients;
    quint32 seed;
};

// Slot and hours repeat what seed() writes into the workspace settings as text, so both places
// must change together: 9 * 60 = 540 here is "09:00" there. The dental day of 480 minutes holds 24
// slots of 20, the family day 32 slots of 15. The slugs must match those in seed() too.
const ClinicSite kSites[] = {
    {"shifa-dental", "owner@shifa.example", true, 20, 9 * 60, 17 * 60, 300, 7},
    {"shifa-family", "doctor@shifa.example", false, 15, 10 * 60, 18 * 60, 220, 11},
};

// Looks up the ids by slug and e-mail and combines them with the fixed figures of the site. If the
// workspace or either member is missing, it returns nothing and leaves *ws untouched. The lock
// ends with the return, which lets callers go on to currentRows().
std::optional<demo::ClinicPlan> planOf(Store& store, const ClinicSite& site, Workspace* ws) {
    const std::lock_guard lock(store.db().mutex());
    const auto w = store.workspaceBySlug(QString::fromLatin1(site.slug));
    const auto doctor = store.memberByEmail(QString::fromLatin1(site.doctor));
    const auto reception = store.memberByEmail(QStringLiteral("reception@shifa.example"));
    if (!w || !doctor || !reception) return std::nullopt;
    *ws = *w;
    demo::ClinicPlan plan;
    plan.today = QDate::currentDate();
    plan.now = QDateTime::currentDateTime();
    plan.slotMinutes = site.slot;
    plan.dayStarts = site.starts;
    plan.dayEnds = site.ends;
    plan.dental = site.dental;
    plan.city = store.workspaceRecord(w->id).value(QStringLiteral("city")).toString();
    plan.doctorId = doctor->id;
    plan.receptionId = reception->id;
    plan.patients = site.patients;
    plan.seed = site.seed;
    return plan;
}

// The stored current rows of one table of a workspace.
QJsonArray currentRows(Store& store, qint64 workspaceId, const char* table) {
    const std::lock_guard lock(store.db().mutex());
    Stmt st = store.db().prepare("SELECT v.data FROM current c JOIN versions v ON v.seq = c.seq "
                                 "WHERE c.workspace_id = ? AND c.tbl = ? AND v.data IS NOT NULL");
    st.args(workspaceId, QString::fromLatin1(table));
    QJsonArray out;
    while (st.next()) {
        // Rows that yield an empty object and rows with a non-empty `deleted_at` are left out, so
        // generators build only on live rows.
        const QJsonObject row = parseObject(st.text(0));
        if (!row.isEmpty() && row.value(QStringLiteral("deleted_at")).toString().isEmpty())
            out.append(row);
    }
    return out;
}

// Seeds each workspace's clinic once.
void seedClinics(Store& store) {
    for (const ClinicSite& site : kSites) {
        Workspace ws;
        const auto plan = planOf(store, site, &ws);
        if (!plan) continue;
        // The order matters: the basic rows must be stored before the dental and care rows are
        // generated, because those read patients and other tables back from the store.
        storeRows(store, ws, plan->doctorId, demo::clinicRows(*plan));
        if (!plan->dental) continue;
        storeRows(store, ws, plan->doctorId, demo::dentalRows(*plan, [&](const char* t) {
                      return currentRows(store, ws.id, t);
                  }));
        storeRows(store, ws, plan->doctorId,
                  demo::careRows(*plan, currentRows(store, ws.id, "cl_patients")));
    }
}

// Gives each workspace a day of appointments today when it has none, so a demo started on
// a later day still shows a working clinic.
void keepClinicsAlive(Store& store) {
    for (const ClinicSite& site : kSites) {
        Workspace ws;
        const auto plan = planOf(store, site, &ws);
        if (!plan) continue;
        bool any = false;
        for (const QJsonValue& a : currentRows(store, ws.id, "cl_appointments")) {
            const QDateTime at =
                QDateTime::fromString(a.toObject().value(QStringLiteral("starts_at")).toString(),
                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // The stored text has no zone and is parsed as local time. Setting the spec to UTC
            // keeps the clock digits and changes only their meaning; toLocalTime() then does the
            // real shift. At UTC+3, 22:30 stored becomes 01:30 the next day, and it is that local
            // date which is compared with today.
            QDateTime utc = at;
            utc.setTimeSpec(Qt::UTC);
            if (utc.toLocalTime().date() == plan->today) {
                any = true;
                break;
            }
        }
        // One appointment today is enough to leave the clinic alone, so repeated starts on the
        // same day do not pile up rows.
        if (any) continue;
        // New invoices continue after the highest live number: with 41, 43 and 42 stored, the next
        // is 44. With none stored, numbering starts at 1.
        qint64 lastInvoice = 0;
        for (const QJsonValue& inv : currentRows(store, ws.id, "cl_invoices"))
            lastInvoice = std::max<qint64>(
                lastInvoice,
                inv.toObject().value(QStringLiteral("number")).toVariant().toLongLong());
        const QJsonObject body =
            demo::dayRows(*plan, plan->today, currentRows(store, ws.id, "cl_patients"),
                          currentRows(store, ws.id, "cl_services"), lastInvoice + 1);
        storeRows(store, ws, plan->doctorId, body);
    }
}

// Creates things in order of dependency: the account id goes into workspaces and members, and the
// clinic rows come last because planOf() looks those up. Returns the members with their plain
// passwords, plus the workspaces.
QJsonObject seed(Store& store, const QString& password, int iterations, bool clinic) {
    const qint64 account =
        admin::addAccount(store, {QStringLiteral("عيادات الشفاء"), QStringLiteral("963"),
                                  QStringLiteral("نتمنى لكم دوام الصحة والعافية"),
                                  QJsonObject{{"cash", "نقداً"}, {"sham_cash", "شام كاش"}},
                                  QJsonArray{QJsonObject{{"currency", "USD"}, {"rate", 13000}}}});

    QJsonArray workspaces;
    admin::WorkspaceFields dental;
    dental.accountId = account;
    dental.slug = QStringLiteral("shifa-dental");
    dental.name = QStringLiteral("عيادة الشفاء لطب الأسنان");
    dental.phone = QStringLiteral("0112345678");
    dental.city = QStringLiteral("دمشق");
    dental.address = QStringLiteral("المزة، شارع الجلاء، بناء 12");
    dental.settings = workspaceSettings(20, "09:00", "17:00",
                                        QStringLiteral("السبت إلى الخميس، 9 صباحاً حتى 5 مساءً"));
    dental.modules = QJsonArray{"dental", "pregnancy", "vaccines"};
    const qint64 dentalId = admin::addWorkspace(store, dental);

    admin::WorkspaceFields family;
    family.accountId = account;
    family.slug = QStringLiteral("shifa-family");
    family.name = QStringLiteral("عيادة الشفاء للطب العام");
    family.phone = QStringLiteral("0212345678");
    family.city = QStringLiteral("حلب");
    family.address = QStringLiteral("الفرقان، قرب دوار الجامعة");
    family.settings = workspaceSettings(15, "10:00", "18:00",
                                        QStringLiteral("كل يوم عدا الجمعة، 10 صباحاً حتى 6 مساءً"));
    admin::addWorkspace(store, family);
    for (const auto* w : {&dental, &family})
        workspaces.append(
            QJsonObject{{"slug", w->slug}, {"name", w->name}, {"modules", w->modules}});

    QJsonArray members;
    for (const DemoMember& m : kMembers) {
        // Without a password each member draws a separate one from 9 random bytes, or 72 bits; an
        // empty --password counts as none. A given password is shared by all four. The account
        // data receives only the hash, so the returned JSON is the one place the plain text is
        // kept.
        const QString pw = password.isEmpty() ? crypto::randomToken(9) : password;
        admin::MemberFields fields;
        fields.accountId = account;
        fields.email = QString::fromUtf8(m.email);
        fields.name = QString::fromUtf8(m.name);
        fields.role = QString::fromUtf8(m.role);
        fields.active = m.active;
        if (fields.role == QLatin1String("reception"))
            fields.permissions = QJsonArray{"invoices", "discount", "credit", "till"};
        admin::addMember(store, fields, crypto::hashPassword(pw, iterations));
        members.append(QJsonObject{{"email", fields.email},
                                   {"password", pw},
                                   {"role", fields.role},
                                   {"active", fields.active}});
    }

    // The three notices cover three scopes: the account alone, the account with one workspace, and
    // neither.
    admin::addNotice(store, QStringLiteral("أهلاً بكم في كورفيل للعيادات"),
                     QStringLiteral("حسابكم جاهز، ويمكنكم ربط أجهزة العيادة الآن."),
                     QStringLiteral("info"), account, std::nullopt);
    admin::addNotice(store, QStringLiteral("طلبية مستلزمات جديدة"),
                     QStringLiteral("وصلت طلبية قفازات وكمامات من المورد."),
                     QStringLiteral("order"), account, dentalId);
    admin::addNotice(store, QStringLiteral("عرض على الاشتراك السنوي"),
                     QStringLiteral("خصم 20% عند التجديد قبل نهاية الشهر."),
                     QStringLiteral("offer"), std::nullopt, std::nullopt);

    const QString installer = store.dir() + QStringLiteral("/Quorvel-Clinic-3.6.0.exe");
    QFile f(installer);
    if (!f.open(QIODevice::WriteOnly) || f.write(installerBytes()) < 0)
        throw std::runtime_error("cannot write the demo installer");
    // Closing flushes the buffered bytes, so the file is complete on disk before addRelease() is
    // given its path. The file is deleted straight afterwards.
    f.close();
    admin::addRelease(store, QStringLiteral("3.6.0"),
                      QStringLiteral("تحسينات في المزامنة والطباعة."), installer);
    QFile::remove(installer);

    {
        const std::lock_guard lock(store.db().mutex());
        store.setSetting(QStringLiteral("whatsapp"), QStringLiteral("963930000000"));
    }
    QFile drugs(QStringLiteral(":/data/drugs.tsv"));
    if (!drugs.open(QIODevice::ReadOnly)) throw std::runtime_error("drug catalogue missing");
    admin::loadDrugs(store, drugs.readAll());
    {
        // The block releases the mutex before seedClinics(), whose helpers lock it again;
        // std::mutex cannot be locked twice by one thread.
        const std::lock_guard lock(store.db().mutex());
        store.setSetting(QLatin1String(kClinicKey),
                         clinic ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (clinic) seedClinics(store);
    return QJsonObject{{"members", members}, {"workspaces", workspaces}};
}

} // namespace

// Returns 0 on success, 1 when an exception stopped the work and 2 for bad arguments. A missing
// --data prints the usage alone, while a parse error is printed above it.
int run(const QStringList& args) {
    const Args a(
        args, {QStringLiteral("no-clinic")},
        {QStringLiteral("data"), QStringLiteral("password"), QStringLiteral("kdf-iterations")});
    if (!a.error().isEmpty() || !a.value(QStringLiteral("data"))) {
        if (!a.error().isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(a.error()));
        std::fputs("usage: quorvel-server demo --data DIR [--password PASSWORD] [--no-clinic]\n",
                   stderr);
        return 2;
    }
    try {
        Store store(*a.value(QStringLiteral("data")));
        bool seeded = false;
        bool clinic = true;
        {
            const std::lock_guard lock(store.db().mutex());
            seeded = !store.setting(QLatin1String(kSeededKey)).isEmpty();
            // Only a stored "0" turns the clinic off, so a missing setting counts as on. On a
            // first run this value is not used; the --no-clinic flag decides.
            clinic = store.setting(QLatin1String(kClinicKey)) != QLatin1String("0");
        }
        QByteArray details;
        if (seeded) {
            QFile f(credentialsPath(store));
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error("demo credentials file missing");
            // Trimming drops the newline that was added when the file was written, so both paths
            // print the details with a single line end.
            details = f.readAll().trimmed();
            if (clinic) keepClinicsAlive(store);
        } else {
            const int iterations = a.value(QStringLiteral("kdf-iterations"),
                                           QString::number(crypto::kDefaultKdfIterations))
                                       .toInt();
            const QJsonObject out = seed(store, a.value(QStringLiteral("password"), QString()),
                                         iterations, !a.flag(QStringLiteral("no-clinic")));
            details = QJsonDocument(out).toJson(QJsonDocument::Compact);
            writePrivate(credentialsPath(store), details + '\n');
            const std::lock_guard lock(store.db().mutex());
            // Set only after the credentials file is written, so a run that fails earlier is not
            // taken for a seeded one, and a later run can expect the file to exist.
            store.setSetting(QLatin1String(kSeededKey), nowUtc());
        }
        std::fputs(details.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

} // namespace demo
