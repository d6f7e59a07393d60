// Database schema of the server and the lookups every handler shares.
#include "store.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>

namespace {

// Every statement here can run again on a filled database: tables and indexes are made only when
// absent, and the 'seq' counter keeps its value once seeded with 0. An existing table is therefore
// never altered, so a new or changed column also needs its own step in migrate(). Each stored
// version of a row is kept in "versions", and "current" points at the newest one by its seq. The
// partial unique index current_number allows one row per number in a workspace's table, while rows
// without a number are not limited.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO counters (name, value) VALUES ('seq', 0);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, dial_code TEXT, receipt_note TEXT,
  payment_methods TEXT NOT NULL DEFAULT '{}', rates TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS workspaces (
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  slug TEXT NOT NULL UNIQUE, name TEXT NOT NULL, currency TEXT NOT NULL DEFAULT 'SYP',
  phone TEXT, city TEXT, address TEXT, latitude REAL, longitude REAL,
  settings TEXT NOT NULL DEFAULT '{}', modules TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS members (
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  email TEXT NOT NULL UNIQUE, name TEXT NOT NULL, role TEXT NOT NULL,
  permissions TEXT NOT NULL DEFAULT '[]', is_active INTEGER NOT NULL DEFAULT 1,
  password_hash TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices (
  id INTEGER PRIMARY KEY, public_id TEXT NOT NULL UNIQUE,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id),
  member_id INTEGER NOT NULL REFERENCES members(id), token_hash TEXT NOT NULL UNIQUE,
  name TEXT, platform TEXT, app_version TEXT, created_at TEXT NOT NULL,
  last_seen_at TEXT, revoked_at TEXT);
CREATE TABLE IF NOT EXISTS versions (
  seq INTEGER PRIMARY KEY, workspace_id INTEGER NOT NULL, tbl TEXT NOT NULL,
  row_id TEXT NOT NULL, data TEXT, children TEXT, superseded_at INTEGER,
  superseded_by INTEGER);
CREATE INDEX IF NOT EXISTS versions_page ON versions (workspace_id, tbl, seq);
CREATE INDEX IF NOT EXISTS versions_old ON versions (superseded_at) WHERE superseded_at IS NOT NULL;
CREATE TABLE IF NOT EXISTS current (
  workspace_id INTEGER NOT NULL, tbl TEXT NOT NULL, row_id TEXT NOT NULL,
  seq INTEGER NOT NULL, number INTEGER, patient_id TEXT,
  PRIMARY KEY (workspace_id, tbl, row_id)) WITHOUT ROWID;
CREATE UNIQUE INDEX IF NOT EXISTS current_number ON current (workspace_id, tbl, number)
  WHERE number IS NOT NULL;
CREATE INDEX IF NOT EXISTS current_patient ON current (workspace_id, tbl, patient_id)
  WHERE patient_id IS NOT NULL;
CREATE TABLE IF NOT EXISTS deletions (
  seq INTEGER PRIMARY KEY, workspace_id INTEGER NOT NULL, table_name TEXT NOT NULL,
  row_id TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS deletions_ws ON deletions (workspace_id, seq);
CREATE TABLE IF NOT EXISTS conflicts (
  id INTEGER PRIMARY KEY, workspace_id INTEGER NOT NULL, tbl TEXT NOT NULL,
  row_id TEXT NOT NULL, at INTEGER NOT NULL, device_id INTEGER, kept TEXT NOT NULL,
  stored TEXT, pushed TEXT);
CREATE INDEX IF NOT EXISTS conflicts_row ON conflicts (workspace_id, tbl, row_id);
CREATE TABLE IF NOT EXISTS files (
  workspace_id INTEGER NOT NULL, id TEXT NOT NULL, size INTEGER NOT NULL,
  sha256 TEXT NOT NULL, stored_at TEXT NOT NULL, PRIMARY KEY (workspace_id, id));
CREATE TABLE IF NOT EXISTS drugs (id TEXT PRIMARY KEY, seq INTEGER NOT NULL, data TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS drugs_seq ON drugs (seq);
CREATE TABLE IF NOT EXISTS notices (
  id INTEGER PRIMARY KEY, account_id INTEGER, workspace_id INTEGER, title TEXT NOT NULL,
  body TEXT, kind TEXT NOT NULL DEFAULT 'info', at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS notice_reads (
  notice_id INTEGER NOT NULL, workspace_id INTEGER NOT NULL, read_at TEXT NOT NULL,
  PRIMARY KEY (notice_id, workspace_id));
CREATE TABLE IF NOT EXISTS releases (
  id INTEGER PRIMARY KEY, product TEXT NOT NULL, version TEXT NOT NULL, notes TEXT,
  file_name TEXT NOT NULL, size INTEGER NOT NULL, sha256 TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS web_links (
  token_hash TEXT PRIMARY KEY, workspace_id INTEGER NOT NULL, path TEXT NOT NULL,
  expires_at INTEGER NOT NULL, used_at INTEGER);
CREATE TABLE IF NOT EXISTS web_sessions (
  token_hash TEXT PRIMARY KEY, workspace_id INTEGER NOT NULL, expires_at INTEGER NOT NULL);
)SQL";

// Reads by position, so the SELECTs in memberByEmail() and memberById() must list their columns in
// exactly this order. The statement must already stand on a row, that is, next() has returned
// true.
Member readMember(Stmt& q) {
    Member m;
    m.id = q.int64(0);
    m.accountId = q.int64(1);
    m.email = q.text(2);
    m.name = q.text(3);
    m.role = q.text(4);
    m.permissions = parseArray(q.text(5));
    m.active = q.int64(6) != 0;
    m.passwordHash = q.text(7);
    return m;
}

} // namespace

// The order matters. SQLite creates a missing database file but not its directory, so the
// directory comes first and is narrowed to its owner before the file appears in it. The tables are
// brought to their present form before the checkpointer is started on the same file.
Store::Store(const QString& dir) : m_dir(QDir(dir).absolutePath()) {
    QDir().mkpath(m_dir);
    // The execute right on a directory is what lets the owner reach the files inside it; group and
    // others get nothing.
    QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = m_dir + QStringLiteral("/quorvel.db");
    m_db = std::make_unique<Db>(path);
    migrate();
    m_checkpointer = std::make_unique<LogCheckpointer>(path.toStdString(), m_db->handle());
}

// Databases written before the current form of "current": the row pointer table becomes
// its own primary key (one b-tree instead of a table and an index), and only invoices
// and payments keep the patient they count toward, so the patient index holds just those.
const char* const kRebuildCurrent = R"SQL(
CREATE TABLE current_rebuilt (
  workspace_id INTEGER NOT NULL, tbl TEXT NOT NULL, row_id TEXT NOT NULL,
  seq INTEGER NOT NULL, number INTEGER, patient_id TEXT,
  PRIMARY KEY (workspace_id, tbl, row_id)) WITHOUT ROWID;
INSERT INTO current_rebuilt SELECT workspace_id, tbl, row_id, seq, number,
  CASE WHEN tbl IN ('cl_invoices', 'cl_payments') THEN patient_id END FROM current;
DROP TABLE current;
ALTER TABLE current_rebuilt RENAME TO current;
)SQL";

// Databases written before versions named the version that replaced them: each version
// gets the sequence of the next version of its row, found through the index by row that
// pages used to search for it, and that index, which nothing reads any more, is dropped.
const char* const kNameSuccessors = R"SQL(
ALTER TABLE versions ADD COLUMN superseded_by INTEGER;
UPDATE versions SET superseded_by = (SELECT MIN(w.seq) FROM versions w
  WHERE w.workspace_id = versions.workspace_id AND w.tbl = versions.tbl
  AND w.row_id = versions.row_id AND w.seq > versions.seq);
DROP INDEX IF EXISTS versions_row;
)SQL";

// All steps share one transaction, so a database is never left half converted. The conversions of
// old tables run before kSchema and the filling of visits' patients after it; each step first
// tests whether it is still needed, which makes a repeated start cheap.
void Store::migrate() {
    Tx tx(*m_db);
    auto form = m_db->prepare("SELECT sql FROM sqlite_schema WHERE type = 'table' AND "
                              "name = 'current'");
    // SQLite keeps the text of CREATE TABLE, so the table's form can be read from it. A new
    // database has no such row and counts as not old; a rebuilt table carries WITHOUT ROWID and is
    // not rebuilt again.
    const bool old = form.next() && !form.text(0).contains(QLatin1String("WITHOUT ROWID"));
    // The query has been stepped only once and is still open. SQLite refuses to drop a table while
    // a read on the same connection is unfinished, so it must end before the rebuild.
    form.reset();
    if (old) m_db->exec(kRebuildCurrent);
    // Yields 1 only when "versions" exists and lacks the column. On a new database the first test
    // fails, which keeps ALTER TABLE away from a table that kSchema has yet to create.
    auto successors =
        m_db->prepare("SELECT EXISTS (SELECT 1 FROM pragma_table_info('versions')) AND NOT EXISTS "
                      "(SELECT 1 FROM pragma_table_info('versions') WHERE name = 'superseded_by')");
    const bool unnamed = successors.next() && successors.int64(0) != 0;
    successors.reset();
    // A row with versions 5, 9 and 12 gets 9 on the first, 12 on the second and NULL on the last,
    // since MIN over no rows is NULL. NULL thus marks a version that nothing has replaced.
    if (unnamed) m_db->exec(kNameSuccessors);
    // Must follow the rebuild: dropping the old "current" also dropped its indexes, and this
    // creates them on the renamed table.
    m_db->exec(kSchema);
    // Visits keep their patient beside them, so a second visit of an appointment is found
    // among the patient's few; visits stored before that learn theirs once.
    auto marked = m_db->prepare("SELECT 1 FROM settings WHERE key = 'visits_by_patient'");
    const bool done = marked.next();
    marked.reset();
    // Comes after the rebuild, which keeps patient_id only for invoices and payments and would
    // clear what is filled in here. On a new database the update finds no visits and only the mark
    // is written.
    if (!done) {
        m_db->exec("UPDATE current SET patient_id = (SELECT json_extract(v.data, '$.patient_id') "
                   "FROM versions v WHERE v.seq = current.seq) WHERE tbl = 'cl_visits' AND "
                   "patient_id IS NULL");
        // The mark commits together with the update, so neither can be stored without the other.
        m_db->exec("INSERT INTO settings (key, value) VALUES ('visits_by_patient', '1')");
    }
    tx.commit();
}

// Only builds the path and creates nothing: workspace 7 gives "files/7" under the server's
// directory.
QString Store::filesDir(qint64 workspaceId) const {
    return m_dir + QStringLiteral("/files/") + QString::number(workspaceId);
}

QString Store::releasesDir() const {
    return m_dir + QStringLiteral("/releases");
}

// Raises and reads the counter in one statement, so two callers cannot get the same number; the
// first number of a new database is 1. Do not call it while a SeqBlock has unwritten numbers: with
// the counter at 10, the block's next() and this would both give 11.
qint64 Store::nextSeq() {
    auto q =
        m_db->prepare("UPDATE counters SET value = value + 1 WHERE name = 'seq' RETURNING value");
    if (!q.next()) m_db->fail("sequence");
    return q.int64(0);
}

// Both ends start at the last number already used, and next() raises m_last before returning it.
// With the counter at 40 the block gives 41, then 42, and finish() writes 42.
SeqBlock::SeqBlock(Db& db) : m_db(db) {
    auto q = m_db.prepare("SELECT value FROM counters WHERE name = 'seq'");
    if (!q.next()) m_db.fail("sequence");
    m_first = m_last = q.int64(0);
}

// Nothing calls this on destruction, so a block dropped without it leaves the counter behind and
// its numbers would be given out again.
void SeqBlock::finish() {
    // No number was taken since the start or the last finish(), so the counter needs no write.
    if (m_last == m_first) return;
    m_db.prepare("UPDATE counters SET value = ? WHERE name = 'seq'").args(m_last).run();
    // Makes a second call do nothing, while numbers taken after this one are still written by the
    // next call.
    m_first = m_last;
}

// Reserves nothing, and does not see numbers a SeqBlock has taken but not yet written. A missing
// counter reads as 0 here, whereas nextSeq() treats it as a failure.
qint64 Store::currentSeq() {
    auto q = m_db->prepare("SELECT value FROM counters WHERE name = 'seq'");
    return q.next() ? q.int64(0) : 0;
}

// The argument is trimmed and lower-cased but the column is compared as it stands, so addresses
// must be stored in that same form to be found. Inactive members are returned too, with active set
// to false; the caller has to check it.
std::optional<Member> Store::memberByEmail(const QString& email) {
    auto q = m_db->prepare("SELECT id, account_id, email, name, role, permissions, is_active, "
                           "password_hash FROM members WHERE email = ?");
    q.args(email.trimmed().toLower());
    if (!q.next()) return std::nullopt;
    return readMember(q);
}

// Like memberByEmail(), this also returns inactive members.
std::optional<Member> Store::memberById(qint64 id) {
    auto q = m_db->prepare("SELECT id, account_id, email, name, role, permissions, is_active, "
                           "password_hash FROM members WHERE id = ?");
    q.args(id);
    if (!q.next()) return std::nullopt;
    return readMember(q);
}

// Expects the hash, not the token itself. A revoked device gives the same nullopt as an unknown
// one. The account is taken from the device's workspace, because "devices" has no account column.
std::optional<Device> Store::deviceByTokenHash(const QString& tokenHash) {
    auto q = m_db->prepare("SELECT d.id, d.public_id, d.workspace_id, w.account_id, d.member_id "
                           "FROM devices d JOIN workspaces w ON w.id = d.workspace_id "
                           "WHERE d.token_hash = ? AND d.revoked_at IS NULL");
    q.args(tokenHash);
    if (!q.next()) return std::nullopt;
    // Filled by position in the order of Device's fields. Four of the five are qint64, so swapped
    // columns would still compile.
    return Device{q.int64(0), q.text(1), q.int64(2), q.int64(3), q.int64(4)};
}

// The slug is matched exactly; unlike an email address it is neither trimmed nor lower-cased here.
std::optional<Workspace> Store::workspaceBySlug(const QString& slug) {
    auto q = m_db->prepare("SELECT id, account_id, slug, name FROM workspaces WHERE slug = ?");
    q.args(slug);
    if (!q.next()) return std::nullopt;
    return Workspace{q.int64(0), q.int64(1), q.text(2), q.text(3)};
}

std::optional<Workspace> Store::workspaceById(qint64 id) {
    auto q = m_db->prepare("SELECT id, account_id, slug, name FROM workspaces WHERE id = ?");
    q.args(id);
    if (!q.next()) return std::nullopt;
    return Workspace{q.int64(0), q.int64(1), q.text(2), q.text(3)};
}

// An unknown workspace gives a null string, not a default currency.
QString Store::workspaceCurrency(qint64 workspaceId) {
    auto q = m_db->prepare("SELECT currency FROM workspaces WHERE id = ?");
    q.args(workspaceId);
    return q.next() ? q.text(0) : QString();
}

// Ordering by id keeps the list in the same order from call to call; an account without workspaces
// gives an empty list.
QList<Workspace> Store::workspacesOf(qint64 accountId) {
    QList<Workspace> out;
    auto q = m_db->prepare(
        "SELECT id, account_id, slug, name FROM workspaces WHERE account_id = ? ORDER BY id");
    q.args(accountId);
    while (q.next())
        out.append({q.int64(0), q.int64(1), q.text(2), q.text(3)});
    return out;
}

// An unknown workspace gives an empty object. Columns that may be NULL are read with json(), those
// declared NOT NULL with text() or int64(); a new column should follow the same split.
QJsonObject Store::workspaceRecord(qint64 workspaceId) {
    auto q = m_db->prepare("SELECT id, account_id, slug, name, currency, phone, city, address, "
                           "latitude, longitude, settings FROM workspaces WHERE id = ?");
    q.args(workspaceId);
    if (!q.next()) return {};
    QJsonObject o{{"id", q.int64(0)},
                  {"account_id", q.int64(1)},
                  {"slug", q.text(2)},
                  {"name", q.text(3)},
                  {"currency", q.text(4)},
                  {"phone", q.json(5)},
                  {"city", q.json(6)},
                  {"address", q.json(7)},
                  {"latitude", q.json(8)},
                  {"longitude", q.json(9)},
                  {"settings", parseObject(q.text(10))},
                  {"kind", "clinic"}};
    return o;
}

// Takes a workspace id, not an account id, because "modules" belongs to the workspace: two
// workspaces of one account get the same account fields but may differ in their modules.
QJsonObject Store::accountRecord(qint64 workspaceId) {
    auto q = m_db->prepare("SELECT a.id, a.name, a.dial_code, a.receipt_note, a.payment_methods, "
                           "w.modules FROM accounts a JOIN workspaces w ON w.account_id = a.id "
                           "WHERE w.id = ?");
    q.args(workspaceId);
    if (!q.next()) return {};
    return QJsonObject{{"id", q.int64(0)},
                       {"name", q.text(1)},
                       {"dial_code", q.json(2)},
                       {"receipt_note", q.json(3)},
                       {"payment_methods", parseObject(q.text(4))},
                       {"modules", parseArray(q.text(5))}};
}

// Lists the whole account, inactive members included, and leaves the password hash unselected.
QJsonArray Store::memberRecords(qint64 accountId) {
    QJsonArray out;
    auto q = m_db->prepare("SELECT id, name, email, role, permissions, is_active FROM members "
                           "WHERE account_id = ? ORDER BY id");
    q.args(accountId);
    while (q.next()) {
        out.append(QJsonObject{{"id", q.int64(0)},
                               {"name", q.text(1)},
                               {"email", q.text(2)},
                               {"role", q.text(3)},
                               {"permissions", parseArray(q.text(4))},
                               {"is_active", q.int64(5) != 0}});
    }
    return out;
}

// An unknown account and rates that do not parse as an array both come back as an empty array, so
// the caller cannot tell them apart.
QJsonArray Store::rates(qint64 accountId) {
    auto q = m_db->prepare("SELECT rates FROM accounts WHERE id = ?");
    q.args(accountId);
    return q.next() ? parseArray(q.text(0)) : QJsonArray();
}

// Gives the same six fields as an entry of memberRecords(), from a member already loaded; a field
// added to one belongs in the other too. The account id and password hash stay out.
QJsonObject Store::userRecord(const Member& m) {
    return QJsonObject{{"id", m.id},
                       {"name", m.name},
                       {"email", m.email},
                       {"role", m.role},
                       {"permissions", m.permissions},
                       {"is_active", m.active}};
}

// An absent key gives a null string. The table also holds the 'visits_by_patient' mark of
// migrate(), so that key is taken.
QString Store::setting(const QString& key) {
    auto q = m_db->prepare("SELECT value FROM settings WHERE key = ?");
    q.args(key);
    return q.next() ? q.text(0) : QString();
}

// The key is the primary key, so an earlier value is replaced instead of a second row being added.
void Store::setSetting(const QString& key, const QString& value) {
    m_db->prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)")
        .args(key, value)
        .run();
}

// Malformed or empty text, and valid JSON of another kind such as "[1,2]", all give an empty
// object without an error.
QJsonObject parseObject(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The counterpart for arrays: text holding an object, such as "{}", gives an empty array, as does
// malformed text.
QJsonArray parseArray(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order their members
// were added in.
QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray& a) {
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Whole seconds in fixed-width fields from year to second, so comparing two values as text also
// compares them in time. The text carries no zone mark, so readers must take it as UTC.
QString nowUtc() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
