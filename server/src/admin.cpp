// Administration commands and the reads and writes behind them.
#include "admin.h"

#include "args.h"
#include "crypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdio>
#include <stdexcept>

namespace admin {

// Carries out the server's administration commands and the database work behind them. run() checks
// the options, opens the Store in the --data folder and passes both to command(), which fills the
// field structs, calls the matching function and prints one line of JSON. The add functions take
// the database mutex themselves and hold it until lastInsertId() is read, so the id belongs to
// their own row. Failures travel as exceptions up to run(), which turns them into an exit status.
qint64 addAccount(Store& store, const AccountFields& fields) {
    const std::lock_guard lock(store.db().mutex());
    store.db()
        .prepare("INSERT INTO accounts (name, dial_code, receipt_note, payment_methods, rates, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?)")
        .args(fields.name, fields.dialCode, fields.receiptNote, compact(fields.paymentMethods),
              compact(fields.rates), nowUtc())
        .run();
    return store.db().lastInsertId();
}

// The slug is checked before the lock is taken and anything is written: "alpha-2" passes, while
// "Alpha 2" and an empty slug throw.
qint64 addWorkspace(Store& store, const WorkspaceFields& fields) {
    static const QRegularExpression slug(QStringLiteral("^[a-z0-9-]{1,64}$"));
    if (!slug.match(fields.slug).hasMatch())
        throw std::runtime_error("a slug holds only a-z, 0-9 and '-'");
    const std::lock_guard lock(store.db().mutex());
    store.db()
        .prepare("INSERT INTO workspaces (account_id, slug, name, currency, phone, city, address, "
                 "settings, modules, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .args(fields.accountId, fields.slug, fields.name, fields.currency, fields.phone,
              fields.city, fields.address, compact(fields.settings), compact(fields.modules),
              nowUtc())
        .run();
    return store.db().lastInsertId();
}

qint64 addMember(Store& store, const MemberFields& fields, const QString& passwordHash) {
    const std::lock_guard lock(store.db().mutex());
    store.db()
        .prepare("INSERT INTO members (account_id, email, name, role, permissions, is_active, "
                 "password_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .args(fields.accountId, fields.email.trimmed().toLower(), fields.name, fields.role,
              compact(fields.permissions), fields.active ? 1 : 0, passwordHash, nowUtc())
        .run();
    return store.db().lastInsertId();
}

qint64 addNotice(Store& store, const QString& title, const QString& body, const QString& kind,
                 std::optional<qint64> accountId, std::optional<qint64> workspaceId) {
    const std::lock_guard lock(store.db().mutex());
    auto q = store.db().prepare("INSERT INTO notices (account_id, workspace_id, title, body, kind, "
                                "at) VALUES (?, ?, ?, ?, ?, ?)");
    // A missing id is bound as a null value, not as 0, so "no account" stays distinct from an
    // account number.
    q.bind(1, accountId ? QJsonValue(*accountId) : QJsonValue());
    q.bind(2, workspaceId ? QJsonValue(*workspaceId) : QJsonValue());
    q.bind(3, title).bind(4, body).bind(5, kind);
    q.bind(6, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    q.run();
    return store.db().lastInsertId();
}

// Stores the installer under the SHA-256 of its content and keeps the original name only in the
// row. The file is put in place before the insert, so a failed copy leaves no row pointing at
// nothing. If the insert fails instead, the stored file remains and a second run finds it by its
// hash.
QJsonObject addRelease(Store& store, const QString& version, const QString& notes,
                       const QString& file) {
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9._-]{1,120}$"));
    const QString name = QFileInfo(file).fileName();
    if (!safeName.match(name).hasMatch())
        throw std::runtime_error(
            "the installer's file name may hold only A-Z, a-z, 0-9, '.', '_' and '-'");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the installer");
    // The whole installer is held in memory for the hash and the size; this happens before the
    // lock, so a large file does not hold up other users of the database.
    const QByteArray bytes = in.readAll();
    const QString sha = crypto::sha256Hex(bytes);
    QDir().mkpath(store.releasesDir());
    const QString target = store.releasesDir() + QLatin1Char('/') + sha;
    // The name is the hash, so an existing target stands for the same bytes and is reused. The
    // check is needed because QFile::copy refuses to overwrite and would report a failure.
    if (!QFileInfo::exists(target) && !QFile::copy(file, target))
        throw std::runtime_error("cannot store the installer");
    const std::lock_guard lock(store.db().mutex());
    store.db()
        .prepare("INSERT INTO releases (product, version, notes, file_name, size, sha256, "
                 "created_at) VALUES ('clinic', ?, ?, ?, ?, ?, ?)")
        .args(version, notes, name, qint64(bytes.size()), sha, nowUtc())
        .run();
    return QJsonObject{{"id", store.db().lastInsertId()},
                       {"version", version},
                       {"size", qint64(bytes.size())},
                       {"sha256", sha}};
}

// The first line names the JSON keys and each later line becomes one object. With the columns id,
// name, price and rx_only, the cells d1, Sample, 12.5 and 1 give
// {"id":"d1","name":"Sample","price":12.5,"rx_only":true}. Blank lines, lines starting with '#'
// and rows without an id are skipped and not counted.
int loadDrugs(Store& store, const QByteArray& tsv) {
    const QList<QByteArray> lines = tsv.split('\n');
    if (lines.isEmpty()) return 0;
    const QStringList header = QString::fromUtf8(lines.first()).trimmed().split(QLatin1Char('\t'));
    static const QStringList numeric{QStringLiteral("pack_units"), QStringLiteral("strip_units"),
                                     QStringLiteral("price")};
    const std::lock_guard lock(store.db().mutex());
    // Declared after the lock, so it is destroyed first and the transaction is over before the
    // mutex is released.
    Tx tx(store.db());
    int count = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        QJsonObject entry;
        // Trimming the line removes trailing tabs, so a row can have fewer cells than the header;
        // cells beyond the last header have no key and are ignored.
        for (int c = 0; c < header.size() && c < cells.size(); ++c) {
            const QString key = header[c];
            const QString value = cells[c].trimmed();
            // An empty cell leaves its key out of the object, so it does not turn into 0, false or
            // an empty text.
            if (value.isEmpty()) continue;
            if (key == QLatin1String("rx_only"))
                entry.insert(key, value == QLatin1String("1"));
            else if (numeric.contains(key))
                entry.insert(key, value.toDouble());
            else
                entry.insert(key, value);
        }
        const QString id = entry.value(QLatin1String("id")).toString();
        if (id.isEmpty()) continue;
        // Each stored row takes a new number, also when it replaces an entry with the same id. The
        // replacement is complete: fields absent from the new row are not carried over. An id that
        // occurs twice in the file ends with its later row and counts twice.
        const qint64 seq = store.nextSeq();
        store.db()
            .prepare("INSERT OR REPLACE INTO drugs (id, seq, data) VALUES (?, ?, ?)")
            .args(id, seq, compact(entry))
            .run();
        ++count;
    }
    // Reached only after the last row; an exception on the way leaves the commit uncalled.
    tx.commit();
    return count;
}

// The indexes below follow the order of the SELECT list, so a column added in the middle shifts
// those after it. The LEFT JOIN keeps devices that have no matching member, and revoked devices
// are listed too, with their revocation time.
QJsonArray listDevices(Store& store, qint64 workspaceId) {
    const std::lock_guard lock(store.db().mutex());
    auto q = store.db().prepare(
        "SELECT d.public_id, d.name, d.platform, d.app_version, m.email, m.name, m.is_active, "
        "d.created_at, d.last_seen_at, d.revoked_at FROM devices d "
        "LEFT JOIN members m ON m.id = d.member_id WHERE d.workspace_id = ? ORDER BY d.id");
    q.args(workspaceId);
    QJsonArray out;
    while (q.next())
        out.append(QJsonObject{
            {"id", q.text(0)},
            {"name", q.json(1)},
            {"platform", q.json(2)},
            {"app_version", q.json(3)},
            {"member",
             QJsonObject{{"email", q.json(4)}, {"name", q.json(5)}, {"active", q.int64(6) != 0}}},
            {"created_at", q.json(7)},
            {"last_used_at", q.json(8)},
            {"revoked_at", q.json(9)}});
    return out;
}

// False means that the id is unknown. Revoking a device again returns true and changes nothing,
// because COALESCE keeps the time of the first revocation.
bool revokeDevice(Store& store, const QString& publicId) {
    const std::lock_guard lock(store.db().mutex());
    auto q = store.db().prepare("SELECT id FROM devices WHERE public_id = ?");
    q.args(publicId);
    if (!q.next()) return false;
    store.db()
        .prepare("UPDATE devices SET revoked_at = COALESCE(revoked_at, ?) WHERE public_id = ?")
        .args(nowUtc(), publicId)
        .run();
    return true;
}

namespace {

// Results go to stdout and errors to stderr, so a script can parse the output; the compact form
// keeps each result on one line.
void print(const QJsonObject& o) {
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Splits each item at its first '=', so "a=b=c" gives the key "a" with the value "b=c". Items
// without '=' or with nothing before it throw, and a repeated code keeps its last value. With
// `numbers`, "USD=1.5" stores the number 1.5, not the text.
QJsonObject pairs(const QStringList& items, bool numbers) {
    QJsonObject out;
    for (const QString& item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0) throw std::runtime_error("expected code=value");
        const QString v = item.mid(eq + 1);
        if (numbers)
            out.insert(item.left(eq), v.toDouble());
        else
            out.insert(item.left(eq), v);
    }
    return out;
}

QJsonArray list(const QStringList& items) {
    QJsonArray out;
    for (const QString& s : items)
        out.append(s);
    return out;
}

// The lock covers only the lookup and is released on return; callers go on to functions that take
// it themselves.
qint64 workspaceIdOf(Store& store, const QString& slug) {
    const std::lock_guard lock(store.db().mutex());
    const auto ws = store.workspaceBySlug(slug);
    if (!ws) throw std::runtime_error("no such workspace");
    return ws->id;
}

// The default passes through text because value() returns a string in either case, and one toInt()
// then serves both.
int kdfIterations(const Args& a) {
    return a.value(QStringLiteral("kdf-iterations"), QString::number(crypto::kDefaultKdfIterations))
        .toInt();
}

// Returns 0 after a command has run and 2 for an unknown name; other failures throw.
int command(const QString& cmd, const Args& a, Store& store) {
    if (cmd == QLatin1String("add-account")) {
        QJsonArray rates;
        const QJsonObject r = pairs(a.values(QStringLiteral("rate")), true);
        // A QJsonObject iterates in key order, so the rates are stored sorted by currency whatever
        // the order of the options: USD=1.5 before EUR=2 gives EUR first.
        for (auto it = r.begin(); it != r.end(); ++it)
            rates.append(QJsonObject{{"currency", it.key()}, {"rate", *it}});
        // The values are matched to the members of AccountFields by position, so their order here
        // must follow the struct.
        const qint64 id =
            addAccount(store, {a.value(QStringLiteral("name"), QString()),
                               a.value(QStringLiteral("dial-code"), QStringLiteral("963")),
                               a.value(QStringLiteral("receipt-note"), QString()),
                               pairs(a.values(QStringLiteral("payment-method")), false), rates});
        print({{"id", id}});
    } else if (cmd == QLatin1String("add-workspace")) {
        WorkspaceFields w;
        w.accountId = a.value(QStringLiteral("account"), QStringLiteral("0")).toLongLong();
        w.slug = a.value(QStringLiteral("slug"), QString());
        w.name = a.value(QStringLiteral("name"), w.slug);
        w.currency = a.value(QStringLiteral("currency"), QStringLiteral("SYP"));
        w.phone = a.value(QStringLiteral("phone"), QString());
        w.city = a.value(QStringLiteral("city"), QString());
        w.address = a.value(QStringLiteral("address"), QString());
        w.settings = {
            {"slot_minutes", a.value(QStringLiteral("slot-minutes"), QStringLiteral("15")).toInt()},
            {"day_starts", a.value(QStringLiteral("day-starts"), QStringLiteral("10:00"))},
            {"day_ends", a.value(QStringLiteral("day-ends"), QStringLiteral("18:00"))},
            {"hours", a.value(QStringLiteral("hours"), QString())}};
        w.modules = list(a.values(QStringLiteral("module")));
        print({{"id", addWorkspace(store, w)}});
    } else if (cmd == QLatin1String("add-member")) {
        MemberFields m;
        m.accountId = a.value(QStringLiteral("account"), QStringLiteral("0")).toLongLong();
        m.email = a.value(QStringLiteral("email"), QString());
        m.name = a.value(QStringLiteral("name"), m.email);
        m.role = a.value(QStringLiteral("role"), QStringLiteral("reception"));
        m.permissions = list(a.values(QStringLiteral("permission")));
        m.active = !a.flag(QStringLiteral("inactive"));
        // Without --password a random one is generated. Only its hash reaches the database, so the
        // line printed below is where the operator learns it.
        m.password = a.value(QStringLiteral("password"), crypto::randomToken(9));
        if (m.email.isEmpty()) throw std::runtime_error("--email is required");
        const qint64 id = addMember(store, m, crypto::hashPassword(m.password, kdfIterations(a)));
        print({{"id", id}, {"email", m.email.toLower()}, {"password", m.password}});
    } else if (cmd == QLatin1String("set-member")) {
        const QString email = a.value(QStringLiteral("email"), QString()).trimmed().toLower();
        QString hash;
        // Hashed before the lock is taken, since the derivation is slow; `hash` stays empty
        // without --password, which the last update checks.
        if (const auto pw = a.value(QStringLiteral("password")))
            hash = crypto::hashPassword(*pw, kdfIterations(a));
        const std::lock_guard lock(store.db().mutex());
        // An UPDATE that matches no row succeeds silently, so an unknown email has to be caught
        // first.
        if (!store.memberByEmail(email)) throw std::runtime_error("no such member");
        Db& db = store.db();
        // With neither flag the state stays as it is; with both, --active wins.
        if (a.flag(QStringLiteral("inactive")) || a.flag(QStringLiteral("active")))
            db.prepare("UPDATE members SET is_active = ? WHERE email = ?")
                .args(a.flag(QStringLiteral("active")) ? 1 : 0, email)
                .run();
        if (const auto role = a.value(QStringLiteral("role")))
            db.prepare("UPDATE members SET role = ? WHERE email = ?").args(*role, email).run();
        if (!hash.isEmpty())
            db.prepare("UPDATE members SET password_hash = ? WHERE email = ?")
                .args(hash, email)
                .run();
        print({{"email", email}});
    } else if (cmd == QLatin1String("add-notice")) {
        std::optional<qint64> account, workspace;
        // The account is given by its id but the workspace by its slug, which is looked up and
        // throws when unknown. Leaving both out stores the notice with neither.
        if (const auto acc = a.value(QStringLiteral("account"))) account = acc->toLongLong();
        if (const auto slug = a.value(QStringLiteral("workspace")))
            workspace = workspaceIdOf(store, *slug);
        print({{"id", addNotice(store, a.value(QStringLiteral("title"), QString()),
                                a.value(QStringLiteral("body"), QString()),
                                a.value(QStringLiteral("kind"), QStringLiteral("info")), account,
                                workspace)}});
    } else if (cmd == QLatin1String("add-release")) {
        print(addRelease(store, a.value(QStringLiteral("version"), QString()),
                         a.value(QStringLiteral("notes"), QString()),
                         a.value(QStringLiteral("file"), QString())));
    } else if (cmd == QLatin1String("set-contact")) {
        const std::lock_guard lock(store.db().mutex());
        // Without --whatsapp the setting is overwritten with an empty text; the printed value is
        // read back from the store.
        store.setSetting(QStringLiteral("whatsapp"),
                         a.value(QStringLiteral("whatsapp"), QString()));
        print({{"whatsapp", store.setting(QStringLiteral("whatsapp"))}});
    } else if (cmd == QLatin1String("list-devices")) {
        const qint64 ws = workspaceIdOf(store, a.value(QStringLiteral("workspace"), QString()));
        print({{"devices", listDevices(store, ws)}});
    } else if (cmd == QLatin1String("revoke-device")) {
        const QString id = a.value(QStringLiteral("device"), QString());
        if (!revokeDevice(store, id)) throw std::runtime_error("no such device");
        print({{"id", id}, {"revoked", true}});
    } else if (cmd == QLatin1String("load-drugs")) {
        QFile f(a.value(QStringLiteral("file"), QString()));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the catalogue file");
        print({{"drugs", loadDrugs(store, f.readAll())}});
    } else {
        std::fprintf(stderr, "unknown admin command: %s\n", qPrintable(cmd));
        return 2;
    }
    return 0;
}

} // namespace

int run(const QStringList& args) {
    // Every option of every admin command.
    const QStringList options{
        "account",  "address",        "body",      "city",         "currency",       "data",
        "day-ends", "day-starts",     "device",    "dial-code",    "email",          "file",
        "hours",    "kdf-iterations", "kind",      "name",         "notes",          "password",
        "phone",    "receipt-note",   "role",      "slot-minutes", "slug",           "title",
        "version",  "whatsapp",       "workspace", "module",       "payment-method", "permission",
        "rate"};
    // The first list holds the flags, which command() reads with flag(); the second holds the
    // options read with value() or values().
    const Args a(args, {QStringLiteral("inactive"), QStringLiteral("active")}, options);
    // --data is required for every command, and the first positional argument is the command's
    // name.
    if (!a.error().isEmpty() || a.positional().isEmpty() || !a.value(QStringLiteral("data"))) {
        if (!a.error().isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(a.error()));
        std::fputs("usage: quorvel-server admin --data DIR <add-account|add-workspace|add-member|"
                   "set-member|add-notice|add-release|set-contact|load-drugs|list-devices|"
                   "revoke-device> [options]\n",
                   stderr);
        return 2;
    }
    try {
        // Created inside the try, so a store that cannot be opened also ends with a message and
        // status 1. Status 2 is kept for wrong usage.
        Store store(*a.value(QStringLiteral("data")));
        return command(a.positional().first(), a, store);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

} // namespace admin
