// Seeds DIR with the demo account once. The members' passwords are drawn at random on
// the first run (unless --password gives one) and kept with the other sign-in details
// in a file readable only by its owner; later runs change nothing and print that file.
#include "demo.h"

#include "admin.h"
#include "args.h"
#include "crypto.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <stdexcept>

namespace demo {

namespace {

const char kSeededKey[] = "demo_seeded";

struct DemoMember {
    const char* email;
    const char* name;
    const char* role;
    bool active;
};

const DemoMember kMembers[] = {
    {"owner@shifa.example", "د. سامر الحلبي", "owner", true},
    {"doctor@shifa.example", "د. ريم الخطيب", "manager", true},
    {"reception@shifa.example", "لينا العلي", "reception", true},
    {"former@shifa.example", "مازن درويش", "reception", false},
};

QString credentialsPath(const Store& store) {
    return store.dir() + QStringLiteral("/demo-credentials.json");
}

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
    while (bytes.size() < 64 * 1024)
        bytes += "quorvel-clinic-demo-installer ";
    return bytes;
}

QJsonObject seed(Store& store, const QString& password, int iterations) {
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
    return QJsonObject{{"members", members}, {"workspaces", workspaces}};
}

} // namespace

int run(const QStringList& args) {
    const Args a(args, {});
    if (!a.error().isEmpty() || !a.value(QStringLiteral("data"))) {
        std::fputs("usage: quorvel-server demo --data DIR [--password PASSWORD]\n", stderr);
        return 2;
    }
    try {
        Store store(*a.value(QStringLiteral("data")));
        bool seeded = false;
        {
            const std::lock_guard lock(store.db().mutex());
            seeded = !store.setting(QLatin1String(kSeededKey)).isEmpty();
        }
        QByteArray details;
        if (seeded) {
            QFile f(credentialsPath(store));
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error("demo credentials file missing");
            details = f.readAll().trimmed();
        } else {
            const int iterations = a.value(QStringLiteral("kdf-iterations"),
                                           QString::number(crypto::kDefaultKdfIterations))
                                       .toInt();
            const QJsonObject out =
                seed(store, a.value(QStringLiteral("password"), QString()), iterations);
            details = QJsonDocument(out).toJson(QJsonDocument::Compact);
            writePrivate(credentialsPath(store), details + '\n');
            const std::lock_guard lock(store.db().mutex());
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
