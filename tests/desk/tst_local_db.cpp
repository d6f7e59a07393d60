// The local database: migration, key-value store, stamped writes, deletions and
// transactions.
#include "desk/core/db/local_db.h"
#include "desk/core/schema/schema.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Exercises a SQLite-backed store through real files in a temporary directory. Qt Test calls init
// before a test and cleanup after it, so a test starts on a newly created database and shares no
// rows with the one before. Tests write through LocalDb, then read back with SQL, file modes or a
// signal spy. To imitate a file left by an older installation or a row already pushed, they close
// the store and edit the file by raw SQL, or clear _dirty by a plain UPDATE, before the call under
// test.
int modeOf(const QString& path) {
    struct stat st {};
    // A path that cannot be read by stat gives -1, which equals no permission value, so a missing
    // WAL file fails the comparison instead of passing unnoticed.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
    // sticky, so a regular file of mode 0600 yields exactly 0600.
    return static_cast<int>(st.st_mode & 07777);
}

// Every schema object and every column declaration, as SQLite reports them.
QStringList schemaDump(LocalDb& db) {
    QStringList out;
    for (const auto& r :
         db.q(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")))
        out << util::s(r.value("type")) + ' ' + util::s(r.value("name")) + ' ' +
                   util::s(r.value("sql"));
    for (const auto& t : db.q(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")))
        for (const auto& c : db.q("PRAGMA table_info(" + util::s(t.value("name")) + ")"))
            out << util::s(t.value("name")) + '.' + util::s(c.value("name")) + ' ' +
                       util::s(c.value("type"));
    return out;
}

// Returns the names of one object type in sorted order. The sqlite_ filter leaves out SQLite's own
// objects, such as the automatic index behind a TEXT primary key, which would otherwise appear
// beside the indexes the schema declares.
QStringList names(LocalDb& db, const QString& type) {
    QStringList out;
    for (const auto& r : db.q(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND "
                                             "name NOT LIKE 'sqlite_%' ORDER BY name"),
                              {type}))
        out << util::s(r.value("name"));
    return out;
}

QString columnType(LocalDb& db, const QString& table, const QString& column) {
    for (const auto& c : db.q("PRAGMA table_info(" + table + ")"))
        if (util::s(c.value("name")) == column) return util::s(c.value("type"));
    return {};
}

// Runs statements on a plain SQLite connection, to build files as older versions left them.
void rawSql(const QString& path, const QStringList& statements) {
    // Qt keeps connections in a registry by name. A name of its own keeps this one apart from the
    // connection LocalDb opens on the same file.
    const QString name = QStringLiteral("raw-") + path;
    {
        // The database handle and its queries live in this inner block so that they are destroyed
        // before removeDatabase runs; Qt warns that the connection is still in use when a handle
        // outlives that call.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        raw.setDatabaseName(path);
        QVERIFY(raw.open());
        raw.transaction();
        for (const auto& sql : statements) {
            QSqlQuery q(raw);
            QVERIFY2(q.exec(sql), qPrintable(sql));
        }
        raw.commit();
        raw.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// One instance serves the whole run, so m_dir is shared by the tests while m_db is replaced for
// each. A test that resets m_db has to open it again before using it.
class TestLocalDb final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LocalDb> m_db;

private Q_SLOTS:
    void init() {
        testsupport::failOnWarnings();
        // Only the main file is deleted. This relies on cleanup having closed the store first,
        // since SQLite removes the WAL and shared-memory files when the last connection closes
        // normally.
        QFile::remove(path());
        m_db = LocalDb::openAt(path());
    }
    void cleanup() { m_db.reset(); }

    // Health data is private to the user who runs the program: the folder 0700, the database
    // and its WAL and shared-memory files 0600, when created and when an older installation
    // left them open to everyone.
    void dataFilesArePrivate() {
        QTemporaryDir dir;
        // The data folder does not exist yet, so openAt has to create it and its mode can be
        // checked from the start. A separate temporary directory keeps the permission changes
        // below away from m_dir.
        const QString folder = QDir(dir.path()).filePath("data");
        const QString db = QDir(folder).filePath(QString::fromLatin1(LocalDb::fileName));
        const auto check = [&] {
            QCOMPARE(modeOf(folder), 0700);
            for (const QString& p : {db, db + "-wal", db + "-shm"})
                QCOMPARE(modeOf(p), 0600);
        };
        {
            const auto opened = LocalDb::openAt(db);
            // The write happens and the check runs while the store is still open, because the -wal
            // and -shm files may disappear once the last connection closes.
            opened->put("k", "v");
            check();
        }
        {
            const auto held = LocalDb::openAt(db); // keeps the WAL files while they are opened
            // These flags add up to 0644: 0600 for the owner, 0040 for the group and 0004 for
            // others. Adding the three execute flags for the folder gives 0755.
            const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
            QVERIFY(QFile::setPermissions(folder, open | QFileDevice::ExeOwner |
                                                      QFileDevice::ExeGroup |
                                                      QFileDevice::ExeOther));
            for (const QString& p : {db, db + "-wal", db + "-shm"})
                QVERIFY(QFile::setPermissions(p, open));
            // Proves that the files really were loosened. The first block left them at 0600, so
            // without this the final check could pass even if setPermissions had done nothing.
            QCOMPARE(modeOf(db), 0644);
            const auto reopened = LocalDb::openAt(db);
            reopened->put("k", "w");
            check();
        }
    }

    // Rows are found for the push through an index of the changed rows alone; a file from
    // before, whose index held every row, loses that index and keeps its changes findable.
    void changedRowsHaveTheirOwnIndex() {
        // The store is closed while the file is altered, then opened again, since opening is what
        // runs the migration that has to drop the old index.
        m_db.reset();
        // The rows carry _dirty values 0, 1 and 2, so the test also covers a value above 1: the
        // lookups must find b and c and leave out a.
        rawSql(path(), {"CREATE INDEX cl_patients_dirty ON cl_patients (_dirty)",
                        "INSERT INTO cl_patients (id, name, _dirty) VALUES ('a', 'x', 0), "
                        "('b', 'y', 1), ('c', 'z', 2)"});
        m_db = LocalDb::openAt(path());
        QVERIFY(!names(*m_db, "index").contains("cl_patients_dirty"));
        QStringList plan;
        // SQLite uses a partial index only when the query's WHERE clause implies the index's own
        // condition, so the query must keep the form _dirty > 0. The match on "INDEX
        // cl_patients_changed" also accepts a plan that reports a covering index.
        for (const auto& r : m_db->q("EXPLAIN QUERY PLAN SELECT id FROM cl_patients WHERE "
                                     "_dirty > 0"))
            plan << util::s(r.value("detail"));
        QVERIFY2(plan.join(' ').contains("INDEX cl_patients_changed"), qPrintable(plan.join(' ')));
        QStringList ids;
        for (const auto& r : m_db->q("SELECT id FROM cl_patients WHERE _dirty > 0 ORDER BY id"))
            ids << util::s(r.value("id"));
        QCOMPARE(ids, (QStringList{"b", "c"}));
        QCOMPARE(m_db->pending(), 2);
    }

    void freshFileHasExactlyTheClinicSchema() {
        // The expected lists start from the tables that forKind does not return and grow by one
        // table and one _changed index for each definition it does. With 14 definitions that makes
        // 6 + 14 = 20 tables. Because the comparison is exact, an extra table or index fails the
        // test just as a missing one does.
        QStringList tables{"_deletions", "_seen", "cl_invoice_lines", "cl_prescription_lines",
                           "drugs",      "kv"};
        QStringList indexes;
        for (const auto& t : Schema::forKind()) {
            tables << t.name;
            indexes << t.name + "_changed";
            for (const auto& c : t.children)
                indexes << c.first + "_fk";
            QCOMPARE(columnType(*m_db, t.name, "_dirty"), QStringLiteral("INTEGER"));
        }
        indexes << "ix_cl_patients__name_"
                << "ix_cl_patients__phone_"
                << "ix_cl_patients__file_no_"
                << "ix_cl_appointments__starts_at_"
                << "ix_cl_visits__patient_id_"
                << "ix_cl_invoices__patient_id_"
                << "ix_cl_payments__patient_id_"
                << "ix_cl_prescriptions__visit_id_";
        tables.sort();
        indexes.sort();
        QCOMPARE(names(*m_db, "table"), tables);
        QCOMPARE(names(*m_db, "index"), indexes);
        QCOMPARE(Schema::forKind().size(), 14);
        QCOMPARE(util::s(m_db->one("PRAGMA journal_mode")->value("journal_mode")),
                 QStringLiteral("wal"));
        QCOMPARE(m_db->scalar("PRAGMA synchronous"), 1.0); // NORMAL
        // Invoice lines have no _dirty column, so a line cannot wait for the push by itself.
        QVERIFY(columnType(*m_db, "cl_invoice_lines", "_dirty").isEmpty());
        // the pharmacy tables are known to the registry but never created here
        QVERIFY(Schema::table("ph_sales"));
        QVERIFY(!Schema::columnsOf("ph_sale_lines").isEmpty());
        // In LIKE an underscore matches any single character, so it is escaped to stand for
        // itself. Without that, a name such as "phone" would count as a match for the prefix ph_.
        QCOMPARE(
            m_db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'ph\\_%' ESCAPE '\\'"),
            0.0);
    }

    // Qt Test runs columnTypes once for each row added here, with init and cleanup around each
    // run. The rows cover numbers as NUMERIC, and ids, dates and JSON values as TEXT.
    void columnTypes_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::newRow("queue_no") << "cl_appointments"
                                  << "queue_no"
                                  << "NUMERIC";
        QTest::newRow("file_no") << "cl_patients"
                                 << "file_no"
                                 << "NUMERIC";
        QTest::newRow("balance") << "cl_patients"
                                 << "balance"
                                 << "NUMERIC";
        QTest::newRow("child qty") << "cl_invoice_lines"
                                   << "qty"
                                   << "NUMERIC";
        QTest::newRow("id") << "cl_patients"
                            << "id"
                            << "TEXT";
        QTest::newRow("date") << "cl_patients"
                              << "birth_date"
                              << "TEXT";
        QTest::newRow("json vitals") << "cl_visits"
                                     << "vitals"
                                     << "TEXT";
        QTest::newRow("json teeth") << "cl_perio_charts"
                                    << "teeth"
                                    << "TEXT";
        QTest::newRow("workspace") << "cl_services"
                                   << "workspace_id"
                                   << "TEXT";
    }
    void columnTypes() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, type);
        QCOMPARE(columnType(*m_db, table, column), type);
    }

    void migrationIsIdempotent() {
        // The dump is compared after a direct second _migrate and again after closing and
        // reopening. A step that added a column or index twice, or rewrote a definition, would
        // show up in one of the two.
        const QStringList before = schemaDump(*m_db);
        m_db->_migrate();
        QCOMPARE(schemaDump(*m_db), before);
        m_db.reset();
        m_db = LocalDb::openAt(path());
        QCOMPARE(schemaDump(*m_db), before);
    }

    void olderFileGainsMissingColumnsAndSearchKeys() {
        m_db.reset();
        // The current file already holds these tables in their present form, so it has to go
        // before the old CREATE TABLE statements can run.
        QFile::remove(path());
        rawSql(
            path(),
            {
                "CREATE TABLE cl_invoices (id TEXT PRIMARY KEY, workspace_id TEXT, number NUMERIC, "
                "_dirty INTEGER NOT NULL DEFAULT 0)",
                "INSERT INTO cl_invoices (id, number) VALUES ('inv1', 7)",
                "CREATE TABLE drugs (id TEXT PRIMARY KEY, name TEXT, generic_name TEXT, strength "
                "TEXT, "
                "form TEXT, form_label TEXT, manufacturer TEXT, barcode TEXT, pack_units NUMERIC, "
                "strip_units NUMERIC, price NUMERIC, rx_only NUMERIC, search TEXT)",
                "INSERT INTO drugs (id, name, generic_name) VALUES ('d1', 'Panadol', "
                "'Paracetamol')",
                "INSERT INTO drugs (id, name) VALUES ('d2', 'بروفين')",
            });
        m_db = LocalDb::openAt(path());
        QCOMPARE(columnType(*m_db, "cl_invoices", "appointment_id"), QStringLiteral("TEXT"));
        QCOMPARE(columnType(*m_db, "cl_invoices", "subtotal"), QStringLiteral("NUMERIC"));
        // The columns are added to the existing table with its rows kept: the invoice written
        // before the migration still has number 7.
        QCOMPARE(util::i(m_db->find("cl_invoices", "inv1")->value("number")), 7);
        // The key is built from the name and the generic name, joined by a space. "Panadol" loses
        // its vowels and its P becomes b, giving bndl; "Paracetamol" becomes brstml, with c turned
        // into s.
        QCOMPARE(util::s(m_db->one("SELECT skey FROM drugs WHERE id='d1'")->value("skey")),
                 QStringLiteral("bndl brstml"));
        // An Arabic name gets a key in the same Latin letters, so بروفين gives brfn. Its generic
        // name is NULL, and the key must not end in a stray space.
        QCOMPARE(util::s(m_db->one("SELECT skey FROM drugs WHERE id='d2'")->value("skey")),
                 QStringLiteral("brfn"));
    }

    void backfillIsCappedPerStart() {
        // The plain INSERT names no skey, so the 40,001 rows start with NULL keys. The first
        // reopening fills 40,000 and leaves one, and the second fills that last one. A single
        // transaction keeps this many inserts fast.
        m_db->tx([&](LocalDb::Tx&) {
            for (int k = 0; k < 40001; ++k)
                m_db->exec("INSERT INTO drugs (id, name) VALUES (?, ?)",
                           {QString::number(k), QStringLiteral("Panadol")});
        });
        m_db.reset();
        m_db = LocalDb::openAt(path());
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM drugs WHERE skey IS NULL"), 1.0);
        m_db.reset();
        m_db = LocalDb::openAt(path());
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM drugs WHERE skey IS NULL"), 0.0);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM drugs WHERE skey = 'bndl'"), 40001.0);
    }

    void keyValueStore() {
        QVERIFY(!m_db->get("missing"));
        QVERIFY(!m_db->getJson("missing"));
        m_db->put("a", QStringLiteral("1"));
        m_db->put("a", QStringLiteral("2"));
        QCOMPARE(m_db->get("a"), std::optional(QStringLiteral("2")));
        // Storing std::nullopt makes the key read as missing again, which is different from
        // storing an empty string.
        m_db->put("a", std::nullopt);
        QVERIFY(!m_db->get("a"));
        m_db->putJson("j", QJsonObject{{"list", QJsonArray{1, "x"}}});
        QCOMPARE(m_db->getJson("j")->value("list").toArray().size(), 2);
        // The text is valid JSON but an array, not an object. getJson throws for it, while a key
        // that was never stored gives an empty optional, so callers can tell damaged data from
        // absent data.
        m_db->put("bad", QStringLiteral("[1,2]"));
        QVERIFY_THROWS_EXCEPTION(DbError, (void)m_db->getJson("bad"));
        QCOMPARE(m_db->revision(), 0); // the key-value store does not notify
    }

    void insertStampsAndMarksDirty() {
        m_db->setWorkspaceId(9);
        // The spy is attached after the workspace id is set, so the single signal counted below
        // can come only from the insert.
        QSignalSpy spy(m_db.get(), &LocalDb::changed);
        // No id is given, so insert makes one of 26 characters and returns it. The junk key
        // matches no column and is dropped without an error.
        const QString id =
            m_db->insert("cl_services", {{"name", "كشف"}, {"price", 5000}, {"junk", 1}});
        QCOMPARE(id.size(), 26);
        QCOMPARE(spy.size(), 1);
        const Row r = *m_db->find("cl_services", id);
        QCOMPARE(util::i(r.value("workspace_id")), 9);
        QCOMPARE(util::i(r.value("_dirty")), 1);
        QCOMPARE(util::s(r.value("created_at")), util::s(r.value("updated_at")));
        QVERIFY(util::parseUtc(r.value("created_at")));
        QVERIFY(!r.contains("junk"));
        QCOMPARE(r.value("price").typeId(), QMetaType::LongLong); // NUMERIC keeps numbers numeric

        // inserting with an existing id replaces the row, keeps a given created_at and re-marks it
        m_db->exec("UPDATE cl_services SET _dirty = 0");
        m_db->insert("cl_services",
                     {{"id", id}, {"name", "استشارة"}, {"created_at", "2020-01-01 00:00:00"}});
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM cl_services"), 1.0);
        const Row again = *m_db->find("cl_services", id);
        QCOMPARE(util::s(again.value("name")), QStringLiteral("استشارة"));
        QCOMPARE(util::s(again.value("created_at")), QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(util::i(again.value("_dirty")), 1);
    }

    void childRowsAreNotStamped() {
        // The workspace_id and updated_at passed here must not reach the row: child lines take
        // neither a workspace nor a stamp, and an insert into their table leaves pending at 0.
        m_db->insert("cl_invoice_lines", {{"invoice_id", "inv"},
                                          {"name", "كشف"},
                                          {"qty", 2},
                                          {"price", 10},
                                          {"total", 20},
                                          {"workspace_id", 4},
                                          {"updated_at", "x"}});
        const Row line = *m_db->one("SELECT * FROM cl_invoice_lines");
        QCOMPARE(line.size(), 7);
        QVERIFY(line.value("workspace_id").isNull());
        QCOMPARE(m_db->pending(), 0);
    }

    void updateWritesNullsAndMarksDirty() {
        const QString id = m_db->insert("cl_patients", {{"name", "سامر"}, {"phone", "0999"}});
        // The old stamp is needed because an insert and an update made in quick succession could
        // carry the same time, and the comparison below could then not show that update set a new
        // one.
        m_db->exec("UPDATE cl_patients SET _dirty = 0, updated_at = '2000-01-01 00:00:00'");
        // A null QVariant writes NULL into the column; it does not mean that the column is left
        // alone.
        m_db->update("cl_patients", id, {{"phone", QVariant()}, {"notes", "x"}});
        const Row r = *m_db->find("cl_patients", id);
        QVERIFY(r.value("phone").isNull());
        QCOMPARE(util::s(r.value("notes")), QStringLiteral("x"));
        QCOMPARE(util::i(r.value("_dirty")), 1);
        QVERIFY(util::s(r.value("updated_at")) != QStringLiteral("2000-01-01 00:00:00"));
    }

    // The first local edit of a row the server holds keeps the version it starts from (its
    // stamp, and an appointment's merged values); later edits and rows made here add none.
    void anEditKeepsTheVersionItStartedFrom() {
        const QString appt =
            m_db->insert("cl_appointments", {{"status", "booked"}, {"queue_no", 3}});
        const QString fresh = m_db->insert("cl_patients", {{"name", "جديد"}});
        // Clearing the flag and setting an old stamp makes the appointment look like a row already
        // exchanged with the server. The patient keeps its flag from the insert, so its later
        // update must leave no row in _seen.
        m_db->exec("UPDATE cl_appointments SET _dirty = 0, updated_at = '2000-01-01 00:00:00'");
        m_db->update("cl_appointments", appt, {{"status", "arrived"}});
        // The row is already dirty by now, so this edit must not replace the saved base. The base
        // therefore keeps "booked", the value before the first edit, and not "arrived".
        m_db->update("cl_appointments", appt, {{"status", "in_room"}});
        m_db->update("cl_patients", fresh, {{"name", "جديد ثانٍ"}});
        const Rows seen = m_db->q("SELECT table_name, row_id, stamp, base FROM _seen");
        QCOMPARE(seen.size(), 1);
        QCOMPARE(util::s(seen[0].value("row_id")), appt);
        QCOMPARE(util::s(seen[0].value("stamp")), QStringLiteral("2000-01-01 00:00:00"));
        const QJsonObject base =
            QJsonDocument::fromJson(util::s(seen[0].value("base")).toUtf8()).object();
        QCOMPARE(base.value("status").toString(), QStringLiteral("booked"));
        QCOMPARE(base.value("queue_no").toInt(), 3);
        // A column that was NULL is still written to the base as a JSON null, so the base tells an
        // empty value from a column it does not hold.
        QVERIFY(base.contains("starts_at") && base.value("starts_at").isNull());
        m_db->wipe();
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM _seen"), 0.0);
    }

    void softAndHardDeletion() {
        const QString svc = m_db->insert("cl_services", {{"name", "كشف"}});
        const QString pay = m_db->insert("cl_payments", {{"amount", 100}});
        m_db->exec("UPDATE cl_services SET _dirty = 0");
        m_db->exec("UPDATE cl_payments SET _dirty = 0");

        // A service stays in its table with deleted_at set and is marked dirty, so the deletion
        // waits as an ordinary changed row and needs no entry in _deletions.
        m_db->remove("cl_services", svc);
        const Row soft = *m_db->find("cl_services", svc);
        QVERIFY(!util::s(soft.value("deleted_at")).isEmpty());
        QCOMPARE(util::i(soft.value("_dirty")), 1);
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM _deletions"), 0.0);

        QSignalSpy spy(m_db.get(), &LocalDb::changed);
        m_db->remove("cl_payments", pay);
        // Payments leave their table at once and are remembered in _deletions. Removing the same
        // id again still notifies, which makes two signals, but must not add a second entry.
        m_db->remove("cl_payments", pay);
        QVERIFY(!m_db->find("cl_payments", pay));
        QCOMPARE(spy.size(), 2);
        const Rows del = m_db->q("SELECT * FROM _deletions");
        QCOMPARE(del.size(), 1);
        QCOMPARE(util::s(del[0].value("table_name")), QStringLiteral("cl_payments"));
        QCOMPARE(util::s(del[0].value("row_id")), pay);
    }

    void pendingCountsDirtyRowsAndDeletions() {
        QCOMPARE(m_db->pending(), 0);
        m_db->insert("cl_patients", {{"name", "a"}});
        m_db->insert("cl_appointments", {{"status", "booked"}});
        const QString pay = m_db->insert("cl_payments", {{"amount", 1}});
        QCOMPARE(m_db->pending(), 3);
        m_db->remove("cl_payments", pay);
        QCOMPARE(m_db->pending(), 3); // the payment left, its deletion waits
        // The appointment's changed row and the payment's deletion remain, so the count is 1 + 1 =
        // 2.
        m_db->exec("UPDATE cl_patients SET _dirty = 0");
        QCOMPARE(m_db->pending(), 2);
    }

    void findOneQScalar() {
        // A null id is accepted as a lookup that finds nothing; it does not throw.
        QVERIFY(!m_db->find("cl_patients", QString()));
        QVERIFY(!m_db->one("SELECT * FROM cl_patients WHERE id = ?", {"nope"}));
        // scalar gives 0 when no row is found, so its result alone cannot tell an empty table from
        // a stored zero.
        QCOMPARE(m_db->scalar("SELECT name FROM cl_patients"), 0.0);
        m_db->insert("cl_patients", {{"name", "b"}, {"file_no", 2}});
        m_db->insert("cl_patients", {{"name", "a"}, {"file_no", 1}});
        const Rows rows = m_db->q("SELECT name FROM cl_patients ORDER BY file_no");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(util::s(rows[0].value("name")), QStringLiteral("a"));
        QCOMPARE(m_db->scalar("SELECT MAX(file_no) FROM cl_patients"), 2.0);
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->q("SELECT * FROM no_such_table"));
    }

    void transactionNotifiesOnceOrRollsBack() {
        QSignalSpy spy(m_db.get(), &LocalDb::changed);
        // tx passes on the value its function returns. Given &t, the two inserts leave the
        // notification to the transaction, so two writes make one signal; without it an insert
        // notifies by itself.
        const QString id = m_db->tx([&](LocalDb::Tx& t) {
            m_db->insert("cl_patients", {{"name", "a"}}, &t);
            return m_db->insert("cl_patients", {{"name", "b"}}, &t);
        });
        QCOMPARE(spy.size(), 1);
        QVERIFY(m_db->find("cl_patients", id));

        m_db->tx([](LocalDb::Tx&) {});
        QCOMPARE(spy.size(), 2); // notifies even when nothing changed

        const qint64 rev = m_db->revision();
        // An exception that is not a DbError also rolls back and reaches the caller with its own
        // type. Neither the signal count nor the revision may move, as listeners would otherwise
        // reload for data that was never committed.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_db->tx([&](LocalDb::Tx& t) {
            m_db->insert("cl_patients", {{"id", "rolled-back"}, {"name", "c"}}, &t);
            throw std::runtime_error("business rule");
        }));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(m_db->revision(), rev);
        QVERIFY(!m_db->find("cl_patients", "rolled-back"));

        // a failing statement inside rolls back the earlier writes of the same transaction
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->tx([&](LocalDb::Tx& t) {
            m_db->insert("cl_patients", {{"id", "half"}, {"name", "d"}}, &t);
            m_db->exec("INSERT INTO missing_table VALUES (1)");
        }));
        QVERIFY(!m_db->find("cl_patients", "half"));
        // Only the two patients of the first transaction are left; "rolled-back" and "half" were
        // both undone.
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM cl_patients"), 2.0);
    }

    // Another connection's commit (the command-line tool beside the window) notifies this
    // one's listeners at its next look; its own writes and a quiet file do not.
    void commitsOfAnotherConnectionNotify() {
        QSignalSpy spy(m_db.get(), &LocalDb::changed);
        m_db->checkOutside();
        m_db->insert("cl_patients", {{"name", "here"}});
        QCOMPARE(spy.size(), 1);
        m_db->checkOutside();
        // Still 1: the look after the insert must not take this connection's own commit for
        // someone else's.
        QCOMPARE(spy.size(), 1);

        auto other = LocalDb::openAt(path());
        // The second store sends its own signal, which this spy does not hear. The count can rise
        // to 2 only through checkOutside, and a further look with nothing new must leave it there.
        other->insert("cl_patients", {{"name", "there"}});
        m_db->checkOutside();
        QCOMPARE(spy.size(), 2);
        m_db->checkOutside();
        QCOMPARE(spy.size(), 2);
    }

    // The log is copied back into the file on a thread of its own: once writes fill it past
    // a checkpoint's size, a later write starts it over (the log header's checkpoint number
    // moves on), and everything written is there after closing and opening again.
    void theLogIsFoldedBackWhileWriting() {
        // Bytes 12 to 15 of the WAL header hold the checkpoint number, most significant byte
        // first, so 00 00 00 05 reads as 5. The cast to quint8 comes first because a signed char
        // of 0x80 or more would otherwise widen to a number with its upper bits set. A log that is
        // missing or shorter than 16 bytes reads as 0.
        const auto logRound = [this]() -> quint32 {
            QFile wal(path() + "-wal");
            if (!wal.open(QIODevice::ReadOnly)) return 0;
            const QByteArray head = wal.read(16);
            if (head.size() < 16) return 0;
            return quint32(quint8(head[12])) << 24 | quint32(quint8(head[13])) << 16 |
                   quint32(quint8(head[14])) << 8 | quint32(quint8(head[15]));
        };
        const QString notes(2000, QLatin1Char('x'));
        // This first write gives the log a header, so there is a number to compare with later.
        m_db->insert("cl_patients", {{"name", "first"}});
        const quint32 before = logRound();
        int rows = 1;
        // About 1,500 pages of the log, more than one checkpoint's 1,000.
        for (int commit = 0; commit < 30; ++commit)
            m_db->tx([&](LocalDb::Tx& t) {
                // 30 commits of 100 rows make 3,000 rows with about 2,000 bytes of notes each. Two
                // fit in a page of 4,096 bytes, which gives the 1,500 pages.
                for (int k = 0; k < 100; ++k, ++rows)
                    m_db->insert("cl_patients", {{"name", QString::number(rows)}, {"notes", notes}},
                                 &t);
            });
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The condition is evaluated repeatedly until it holds or 20 seconds pass. Each
                // try has to write, because the log starts over only when a write follows a
                // finished checkpoint. The number of tries is unknown, so rows is counted here to
                // keep the final total exact.
                m_db->insert("cl_patients", {{"name", "later"}});
                ++rows;
                return logRound() != before;
            }(),
            20000);
        m_db.reset();
        m_db = LocalDb::openAt(path());
        QCOMPARE(int(m_db->scalar("SELECT COUNT(*) FROM cl_patients")), rows);
    }

    void wipeEmptiesEverythingButTheSchema() {
        const QString inv = m_db->insert("cl_invoices", {{"number", 1}});
        m_db->insert("cl_invoice_lines", {{"invoice_id", inv}});
        // The inner insert runs first and supplies the id to remove, which leaves an entry in
        // _deletions. With the writes around it, the five tables checked below hold at least one
        // row before the wipe, so finding zero means something.
        m_db->remove("cl_payments", m_db->insert("cl_payments", {{"amount", 1}}));
        m_db->put("link", QStringLiteral("{}"));
        m_db->exec("INSERT INTO drugs (id, name) VALUES ('d', 'x')");
        const QStringList schema = schemaDump(*m_db);
        QSignalSpy spy(m_db.get(), &LocalDb::changed);
        m_db->wipe();
        QCOMPARE(spy.size(), 1);
        for (const auto* t : {"cl_invoices", "cl_invoice_lines", "_deletions", "drugs", "kv"})
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t), 0.0);
        QCOMPARE(schemaDump(*m_db), schema);
    }

    void jsonValuesAreStoredAsText() {
        // A map given as a value is turned into compact JSON text, with no spaces, before it
        // reaches the TEXT column.
        const QString id = m_db->insert("cl_visits", {{"vitals", QVariantMap{{"bp", "120/80"}}}});
        QCOMPARE(util::s(m_db->find("cl_visits", id)->value("vitals")),
                 QStringLiteral("{\"bp\":\"120/80\"}"));
    }

private:
    // Both the store and the raw connections take the file from here, and the log's name is this
    // path with -wal added, so they must agree on it.
    QString path() const { return m_dir.filePath(QStringLiteral("quorvel-clinic.db")); }
};

// The tests need no window, so this main creates only a QCoreApplication and runs without a
// display. The .moc include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestLocalDb)
#include "tst_local_db.moc"
