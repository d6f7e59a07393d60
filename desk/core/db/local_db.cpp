// LocalDb: opening, migration, key-value store and the stamped row store.
#include "desk/core/db/local_db.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/db/ulid.h"
#include "desk/core/schema/schema.h"
#include "desk/core/sqlite/log_checkpointer.h"
#include "desk/core/util/drug_search.h"
#include "desk/core/util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <sqlite3.h>

namespace {

// How often the file is checked for other processes' commits.
constexpr int kOutsideCheckMs = 1000;

// When a new statement text arrives and this many are already held, the whole cache is emptied.
constexpr int kStatementCacheLimit = 256;
// Bounds the key computation done at one opening; drugs beyond it keep a NULL key and are taken at
// a later opening.
constexpr int kBackfillLimit = 40000;

// Values that SQLite cannot hold as they are (JSON objects and lists) are stored as
// compact JSON text; everything else binds unchanged.
QVariant bindable(const QVariant& v) {
    // The switch is on the type held, so text that happens to contain JSON passes through
    // untouched. A list holding 1 and 2 becomes the text [1,2].
    switch (v.typeId()) {
    case QMetaType::QVariantMap:
        return QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(v.toList())).toJson(QJsonDocument::Compact));
    case QMetaType::QJsonObject:
        return QString::fromUtf8(QJsonDocument(v.toJsonObject()).toJson(QJsonDocument::Compact));
    case QMetaType::QJsonArray:
        return QString::fromUtf8(QJsonDocument(v.toJsonArray()).toJson(QJsonDocument::Compact));
    // A JSON value is unwrapped first and judged again: one holding an array turns into a variant
    // list and ends as JSON text, one holding a number ends as the plain number.
    case QMetaType::QJsonValue:
        return bindable(v.toJsonValue().toVariant());
    default:
        return v;
    }
}

// search_key(text): util::searchKey, available to every statement and trigger of the
// connection.
void searchKeySql(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL stays NULL, so a missing name remains distinguishable from one whose key is empty.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its length is asked for: sqlite3_value_text may convert the
    // value, and the byte count must describe the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray key =
        util::searchKey(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, because the key's buffer dies when this
    // function returns.
    sqlite3_result_text(ctx, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

// Raises a DbError that joins the statement or step with the driver's message. The callers copy
// the QSqlError before they finish a query or roll back, since either may replace the last error.
[[noreturn]] void fail(const QString& what, const QSqlError& err) {
    throw DbError(QString(what + QStringLiteral(": ") + err.text()).toStdString());
}

} // namespace

// The environment variable wins over the platform's data folder; an empty value counts the same as
// an unset one.
QString LocalDb::dataDir() {
    const QString env = qEnvironmentVariable("QUORVEL_DATA_DIR");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::unique_ptr<LocalDb> LocalDb::open() {
    return openAt(QDir(dataDir()).filePath(QString::fromLatin1(fileName)));
}

// Leaves reading and writing to the owner alone. A folder also needs the execute bit, without
// which its owner could not enter it. A path that does not exist is passed over, so callers may
// name files that SQLite has not created yet.
void LocalDb::restrict(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return;
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(path, info.isDir() ? owner | QFileDevice::ExeOwner : owner);
}

std::unique_ptr<LocalDb> LocalDb::openAt(const QString& path) {
    // Patient records are health data: only the user who runs the program reads them. The
    // folder is closed to others, the database is created private before SQLite opens it
    // (SQLite gives its WAL and shared-memory files the database's own mode), and the files
    // of an older installation are closed on every opening.
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    restrict(folder);
    // An empty file is enough here: SQLite takes a file of zero bytes for a new database and fills
    // it at the first write.
    if (!QFileInfo::exists(path)) {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly)) created.close();
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        restrict(path + QLatin1String(suffix));
    // The constructor only opens the connection; the tables exist once _migrate has run. If the
    // migration throws, the unique_ptr closes the database again and the caller gets no
    // half-prepared object.
    std::unique_ptr<LocalDb> db(new LocalDb(path));
    db->_migrate();
    // Migration writes through the log, so these two files may have appeared only since the first
    // round.
    for (const char* suffix : {"-wal", "-shm"})
        restrict(path + QLatin1String(suffix));
    return db;
}

// Opens one connection under a name of its own (a fresh UUID), so several LocalDb objects can live
// in one process without replacing each other's entry in Qt's connection registry.
LocalDb::LocalDb(const QString& path)
    : m_path(path), m_connection(QStringLiteral("localdb-") + QUuid::createUuid().toString()) {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(path);
    if (!m_db.open()) fail(QStringLiteral("open ") + path, m_db.lastError());
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // With the write-ahead log, NORMAL keeps the file consistent after a power cut, though the
    // last commits may be lost; it spares a disk flush at each commit.
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // A statement that meets another connection's lock waits up to 5 seconds before it fails as
    // busy.
    exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    // A QTimer needs an event loop, so without a QCoreApplication no watch is started and commits
    // of other processes are noticed only if checkOutside() is called directly.
    if (QCoreApplication::instance()) {
        auto* watch = new QTimer(this);
        watch->setInterval(kOutsideCheckMs);
        connect(watch, &QTimer::timeout, this, [this] { checkOutside(); });
        watch->start();
    }
    // The function belongs to this connection alone and must be registered before any SQL naming
    // search_key is prepared. Here that is certain, since the migration starts after the
    // constructor returns.
    if (sqlite3* handle = _handle()) {
        sqlite3_create_function_v2(handle, "search_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, searchKeySql, nullptr, nullptr, nullptr);
        m_checkpointer = std::make_unique<LogCheckpointer>(path.toStdString(), handle);
    }
}

LocalDb::~LocalDb() {
    // Its connection closes first: the last one to close folds the log into the file.
    m_checkpointer.reset();
    // Each statement has to be gone before the connection closes, because SQLite refuses to close
    // a handle that still has live ones: first the raw bulk statements, then the cached queries.
    for (sqlite3_stmt* st : std::as_const(m_bulk))
        sqlite3_finalize(st);
    m_bulk.clear();
    m_statements.clear();
    m_db.close();
    // Drops the last QSqlDatabase copy held here; removeDatabase warns that the connection is
    // still in use while one exists.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// Returns the cached query for this exact text, preparing it on first use. The reference points
// into the cache, which a later call may clear or rearrange, so use it at once and do not keep it.
// The same text always yields the same query: running it again while its rows are being read would
// restart it.
QSqlQuery& LocalDb::_prepared(const QString& sql) {
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) return *it;
    if (m_statements.size() >= kStatementCacheLimit) m_statements.clear();
    QSqlQuery query(m_db);
    // Must be set before the query runs; it lets the driver hand out rows one by one without
    // caching them for backward moves.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) fail(sql, query.lastError());
    return *m_statements.insert(sql, query);
}

// Binds the arguments by position and executes. The result is left open for the caller, who must
// call finish() once it has read what it needs; an open SELECT would keep its read snapshot and
// hold back the checkpoint of the log.
QSqlQuery& LocalDb::_run(const QString& sql, const QVariantList& args) {
    QSqlQuery& query = _prepared(sql);
    for (int k = 0; k < args.size(); ++k)
        query.bindValue(k, bindable(args[k]));
    // The error is copied first, as finish() clears it. Finishing leaves the cached query ready
    // for its next use despite the failure.
    if (!query.exec()) {
        const QSqlError err = query.lastError();
        query.finish();
        fail(sql, err);
    }
    return query;
}

// Runs a statement whose rows nobody wants and returns the number of rows changed, read before
// finish() ends the result. It does not announce the change: callers that alter rows call touch()
// themselves.
int LocalDb::exec(const QString& sql, const QVariantList& args) {
    QSqlQuery& query = _run(sql, args);
    const int changed = query.numRowsAffected();
    query.finish();
    return changed;
}

// The driver wraps its handle in a QVariant, and the type name is checked before the cast because
// another driver would hold a different pointer. Null means no SQLite: the constructor then skips
// search_key and the checkpointer, while _bulk and _prepare throw.
sqlite3* LocalDb::_handle() const {
    const QVariant h = m_db.driver()->handle();
    return h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0
               ? *static_cast<sqlite3* const*>(h.constData())
               : nullptr;
}

// Hands out a raw statement that is prepared once per SQL text and kept until the destructor
// finalizes it. A text that fails to prepare is not stored, so the next call tries again.
LocalDb::Bulk LocalDb::_bulk(const QString& sql) {
    sqlite3* handle = _handle();
    if (!handle) throw DbError("the database is not SQLite");
    auto it = m_bulk.find(sql);
    if (it == m_bulk.end()) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(handle, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &st,
                               nullptr) != SQLITE_OK)
            throw DbError((sql + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(handle)))
                              .toStdString());
        it = m_bulk.insert(sql, st);
    }
    return Bulk(handle, it.value(), it.key());
}

// Unlike _bulk, this keeps nothing: each call prepares a new statement, and the caller owns it and
// must pass it to _finalize before the database closes.
sqlite3_stmt* LocalDb::_prepare(const QString& sql) {
    sqlite3* handle = _handle();
    if (!handle) throw DbError("the database is not SQLite");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw DbError(
            (sql + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(handle))).toStdString());
    return st;
}

// Advances one row: true while a row is ready, false at the end. An error throws but leaves the
// statement unfinalized, so its owner still has to release it.
bool LocalDb::_next(sqlite3_stmt* st, const QString& sql) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(
        (sql + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(_handle()))).toStdString());
}

void LocalDb::_finalize(sqlite3_stmt* st) {
    sqlite3_finalize(st);
}

int LocalDb::Cells::count() const {
    return sqlite3_column_count(m_st);
}

// The name is SQLite's own memory, not a copy, and does not outlive the statement; copy it to keep
// it.
QByteArrayView LocalDb::Cells::name(int at) const {
    return QByteArrayView(sqlite3_column_name(m_st, at));
}

// Reports how this cell is stored, which in SQLite may differ from the column's declared type and
// from row to row. Ask for it before reading the cell in another type, since a conversion makes
// the answer undefined.
LocalDb::Cells::Kind LocalDb::Cells::kind(int at) const {
    switch (sqlite3_column_type(m_st, at)) {
    case SQLITE_NULL:
        return Kind::null;
    case SQLITE_INTEGER:
        return Kind::integer;
    case SQLITE_FLOAT:
        return Kind::real;
    case SQLITE_BLOB:
        return Kind::blob;
    default:
        return Kind::text;
    }
}

qint64 LocalDb::Cells::integer(int at) const {
    return sqlite3_column_int64(m_st, at);
}

double LocalDb::Cells::real(int at) const {
    return sqlite3_column_double(m_st, at);
}

// Reads the stored bytes of text and blobs alike, without copying. The view is good only until the
// statement steps, resets or is finalized. The pointer is fetched before the size, the order in
// which SQLite guarantees that both match. An empty blob gives a null pointer with size 0.
QByteArrayView LocalDb::Cells::text(int at) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_st, at));
    return QByteArrayView(bytes, sqlite3_column_bytes(m_st, at));
}

// Copies the cell into a QVariant that stays valid after the next step, unlike the view from
// text(). NULL becomes an invalid QVariant, and integers are always 64-bit.
QVariant LocalDb::Cells::value(int at) const {
    switch (kind(at)) {
    case Kind::null:
        return {};
    case Kind::integer:
        return QVariant(integer(at));
    case Kind::real:
        return QVariant(real(at));
    case Kind::blob:
        return QVariant(text(at).toByteArray());
    case Kind::text:
        break;
    }
    return QVariant(QString::fromUtf8(text(at)));
}

// The message is taken before the reset, which may change it. Resetting and clearing matter
// because the statement stays cached: its next user must find it idle and without old values.
void LocalDb::Bulk::fail() const {
    const QString err = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_st);
    sqlite3_clear_bindings(m_st);
    throw DbError((m_sql + QStringLiteral(": ") + err).toStdString());
}

// Positions in the bind methods count from 1, as in SQLite, not from 0 as in QSqlQuery::bindValue.
void LocalDb::Bulk::bindNull(int at) {
    check(sqlite3_bind_null(m_st, at));
}

void LocalDb::Bulk::bindInt(int at, qint64 value) {
    check(sqlite3_bind_int64(m_st, at, value));
}

void LocalDb::Bulk::bindReal(int at, double value) {
    check(sqlite3_bind_double(m_st, at, value));
}

void LocalDb::Bulk::bindText(int at, QByteArrayView utf8) {
    // A view of nothing still binds empty text, never NULL.
    check(sqlite3_bind_text(m_st, at, utf8.data() ? utf8.data() : "", int(utf8.size()),
                            SQLITE_TRANSIENT));
}

// As with text, an empty view binds an empty blob: a null pointer would make SQLite store NULL.
// The bytes are copied, so the caller's buffer need only last for this call.
void LocalDb::Bulk::bindBlob(int at, QByteArrayView bytes) {
    check(sqlite3_bind_blob(m_st, at, bytes.data() ? bytes.data() : "", int(bytes.size()),
                            SQLITE_TRANSIENT));
}

// Counts the rows of the connection's latest INSERT, UPDATE or DELETE, so read it right after
// step(), before another write replaces it.
int LocalDb::Bulk::changes() const {
    return sqlite3_changes(m_db);
}

// Executes the statement once and makes it ready for the next set of values. Bindings are cleared,
// so a position left unbound next time is NULL rather than the previous row's value. The result
// tells whether a row came back, but that row can no longer be read.
bool LocalDb::Bulk::step() {
    const int rc = sqlite3_step(m_st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail();
    sqlite3_reset(m_st);
    sqlite3_clear_bindings(m_st);
    return rc == SQLITE_ROW;
}

// Runs one statement for each argument list through the raw API, sparing a QSqlQuery round for
// every row. An empty list prepares nothing. It does not call touch().
void LocalDb::execMany(const QString& sql, const QList<QVariantList>& argLists) {
    if (argLists.isEmpty()) return;
    bulk(sql, [&](Bulk& b) {
        for (const QVariantList& args : argLists) {
            for (int k = 0; k < args.size(); ++k) {
                const QVariant v = bindable(args[k]);
                switch (v.typeId()) {
                // An invalid variant, such as a value missing from a row, is stored as NULL.
                case QMetaType::UnknownType:
                    b.bindNull(k + 1);
                    break;
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                    b.bindInt(k + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    b.bindReal(k + 1, v.toDouble());
                    break;
                default:
                    // A null string becomes NULL, while an empty one that is not null is stored as
                    // empty text.
                    if (v.isNull())
                        b.bindNull(k + 1);
                    else
                        b.bindText(k + 1, v.toString().toUtf8());
                }
            }
            b.step();
        }
    });
}

// Reads the whole result into memory and finishes the query before returning, so the caller may
// run other statements, even ones that alter the same table, while it walks the rows.
Rows LocalDb::q(const QString& sql, const QVariantList& args) {
    QSqlQuery& query = _run(sql, args);
    Rows rows;
    const QSqlRecord rec = query.record();
    const int count = rec.count();
    QStringList names;
    names.reserve(count);
    for (int c = 0; c < count; ++c)
        names << rec.fieldName(c);
    while (query.next()) {
        Row row;
        for (int c = 0; c < count; ++c)
            row.insert(names[c], query.value(c));
        rows << row;
    }
    query.finish();
    return rows;
}

// Takes the first row and leaves the others unfetched; nullopt means that the query matched
// nothing, which differs from a row full of NULLs.
std::optional<Row> LocalDb::one(const QString& sql, const QVariantList& args) {
    QSqlQuery& query = _run(sql, args);
    std::optional<Row> out;
    if (query.next()) {
        const QSqlRecord rec = query.record();
        Row row;
        for (int c = 0; c < rec.count(); ++c)
            row.insert(rec.fieldName(c), query.value(c));
        out = row;
    }
    query.finish();
    return out;
}

// Gives the first column of the first row as a number, and 0 when there is no row.
double LocalDb::scalar(const QString& sql, const QVariantList& args) {
    QSqlQuery& query = _run(sql, args);
    double out = 0;
    if (query.next() && query.record().count() > 0) out = util::n(query.value(0));
    query.finish();
    return out;
}

// ---- migration -------------------------------------------------------------------------

QString LocalDb::_type(const QString& column) {
    return Schema::type(column);
}

// Builds the placeholders of a VALUES or IN list: 3 gives "?,?,?", 0 gives an empty string.
QString LocalDb::marks(qsizetype n) {
    QString out;
    out.reserve(n * 2);
    for (qsizetype k = 0; k < n; ++k)
        out += k ? QStringLiteral(",?") : QStringLiteral("?");
    return out;
}

// Brings a table of an earlier shape up to the schema by adding what it lacks; columns are never
// dropped or retyped. On rows already stored, a new column reads as NULL. Names and types are
// pasted into the SQL, so they must come from the schema and never from data.
void LocalDb::_addMissing(const QString& table, const QList<QPair<QString, QString>>& columns) {
    QSet<QString> existing;
    for (const auto& r : q(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
        existing.insert(util::s(r.value(QStringLiteral("name"))));
    for (const auto& [column, type] : columns) {
        if (existing.contains(column)) continue;
        exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column +
             QLatin1Char(' ') + type);
        m_statements.clear(); // prepared statements over the old shape must be re-prepared
    }
}

namespace {
// Makes the column list for CREATE TABLE, where id alone becomes the primary key: id and name give
// "id TEXT PRIMARY KEY, name " followed by the schema's type for name.
QString declarations(const QStringList& columns) {
    QStringList decl;
    for (const auto& c : columns)
        decl << (c == QLatin1String("id") ? QStringLiteral("id TEXT PRIMARY KEY")
                                          : c + QLatin1Char(' ') + Schema::type(c));
    return decl.join(QStringLiteral(", "));
}

QList<QPair<QString, QString>> typed(const QStringList& columns) {
    QList<QPair<QString, QString>> out;
    for (const auto& c : columns)
        out.append({c, Schema::type(c)});
    return out;
}
} // namespace

// Runs at every opening and must stay repeatable, hence the IF NOT EXISTS forms. For each table
// the order counts: create it if absent, add missing columns, then build the indexes that name
// those columns.
void LocalDb::_migrate() {
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v TEXT)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _deletions (table_name TEXT, row_id TEXT, "
                        "PRIMARY KEY (table_name, row_id))"));
    // What the server held of each row changed here and not yet sent, taken at its first
    // local change: the push tells the server which version the edit was made on.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _seen (table_name TEXT, row_id TEXT, stamp "
                        "TEXT, base TEXT, PRIMARY KEY (table_name, row_id))"));
    exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS drugs (id TEXT PRIMARY KEY, name TEXT, generic_name TEXT, "
        "strength TEXT, form TEXT, form_label TEXT, manufacturer TEXT, barcode TEXT, "
        "pack_units NUMERIC, strip_units NUMERIC, price NUMERIC, rx_only NUMERIC, search TEXT, "
        "skey TEXT)"));
    _addMissing(QStringLiteral("drugs"), {{QStringLiteral("skey"), QStringLiteral("TEXT")}});

    for (const auto& t : Schema::forKind()) {
        // _dirty is added here rather than listed in the schema's columns. Child tables get none,
        // so a child row carries no change mark of its own.
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t.name + QStringLiteral(" (") +
             declarations(t.columns) + QStringLiteral(", _dirty INTEGER NOT NULL DEFAULT 0)"));
        _addMissing(t.name, typed(t.columns));
        // Only rows with local changes are in the index of changes: the rows a pull
        // stores, every one of them clean, add no entry to it.
        exec(QStringLiteral("DROP INDEX IF EXISTS ") + t.name + QStringLiteral("_dirty"));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + t.name +
             QStringLiteral("_changed ON ") + t.name +
             QStringLiteral(" (_dirty) WHERE _dirty > 0"));
        for (const auto& [child, fk] : t.children) {
            const QStringList cols = Schema::columnsOf(child);
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + child + QStringLiteral(" (") +
                 declarations(cols) + QLatin1Char(')'));
            _addMissing(child, typed(cols));
            // Indexes the column that points to the parent, so finding the children of one row
            // does not scan the table.
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + child + QStringLiteral("_fk ON ") +
                 child + QStringLiteral(" (") + fk + QLatin1Char(')'));
        }
    }

    _backfillSkeys();

    // Each entry is a table with its columns in brackets, and the index name is derived from it:
    // drugs(skey) becomes ix_drugs_skey_. Anything but a to z and the underscore turns into an
    // underscore, so two entries must differ in more than digits or punctuation, or the second is
    // taken as existing already.
    for (const auto& entry : Schema::extraIndexes()) {
        QString name = entry;
        for (QChar& c : name)
            if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_')))
                c = QLatin1Char('_');
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_") + name + QStringLiteral(" ON ") +
             entry);
    }
}

void LocalDb::_backfillSkeys() {
    // NULL marks a drug whose key was never computed, as after the skey column has been added to a
    // filled table.
    const Rows rows = q(QStringLiteral("SELECT id, name, generic_name FROM drugs WHERE skey IS "
                                       "NULL LIMIT ") +
                        QString::number(kBackfillLimit));
    if (rows.isEmpty()) return;
    // One transaction covers all the updates: they cost one commit instead of one per drug, and a
    // failure leaves none of them applied. It starts outside the try, so a failed BEGIN is not
    // followed by a rollback.
    _begin();
    try {
        for (const auto& r : rows)
            exec(QStringLiteral("UPDATE drugs SET skey = ? WHERE id = ?"),
                 {DrugSearch::skeyOf(util::s(r.value(QStringLiteral("name"))),
                                     util::s(r.value(QStringLiteral("generic_name")))),
                  r.value(QStringLiteral("id"))});
        _commit();
    } catch (...) {
        _rollback();
        throw;
    }
}

// ---- key-value store -------------------------------------------------------------------

std::optional<QString> LocalDb::get(const QString& key) {
    const auto row = one(QStringLiteral("SELECT v FROM kv WHERE k = ?"), {key});
    // nullopt says that the key is absent; a key stored with empty text returns an empty string.
    if (!row) return std::nullopt;
    return util::s(row->value(QStringLiteral("v")));
}

// No value deletes the key. Neither branch calls touch(), and checkOutside() sees only other
// connections' commits, so a caller whose change must be noticed has to announce it.
void LocalDb::put(const QString& key, const std::optional<QString>& value) {
    if (!value)
        exec(QStringLiteral("DELETE FROM kv WHERE k = ?"), {key});
    else
        exec(QStringLiteral("INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)"), {key, *value});
}

std::optional<QJsonObject> LocalDb::getJson(const QString& key) {
    const auto text = get(key);
    if (!text) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    // Damaged text throws instead of passing for an absent key, so a broken record is not silently
    // taken as a fresh start. Empty text counts as damaged; {} is a valid empty object.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw DbError(
            QString(QStringLiteral("kv ") + key + QStringLiteral(" does not hold a JSON object"))
                .toStdString());
    return doc.object();
}

void LocalDb::putJson(const QString& key, const QJsonObject& value) {
    put(key, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
}

// ---- row store -------------------------------------------------------------------------

const QSet<QString>& LocalDb::_columnSet(const QString& table) const {
    auto it = m_columnSets.find(table);
    if (it == m_columnSets.end()) {
        const QStringList cols = Schema::columnsOf(table);
        it = m_columnSets.insert(table, QSet<QString>(cols.cbegin(), cols.cend()));
    }
    return *it;
}

// Keeps only the keys that are schema columns, so extra fields of a row never reach the SQL, where
// column names are pasted as text. _dirty is dropped too, which leaves that mark to the statements
// here.
Row LocalDb::_clean(const QString& table, const Row& row) const {
    const auto& cols = _columnSet(table);
    Row out;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (cols.contains(it.key())) out.insert(it.key(), it.value());
    return out;
}

QString LocalDb::insert(const QString& table, const Row& row, Tx* tx) {
    // INSERT OR REPLACE writes a whole row, so binding every column of the table (none for
    // the ones the row lacks) is the same as naming only the given ones, and lets one
    // prepared statement per table serve every insert.
    auto plan = m_insertPlans.constFind(table);
    if (plan == m_insertPlans.cend()) {
        InsertPlan p;
        p.columns = Schema::columnsOf(table);
        if (p.columns.isEmpty()) throw DbError(("unknown table " + table).toStdString());
        p.child = Schema::isChild(table);
        const QString values = marks(p.columns.size());
        // For a table with columns id and name this gives INSERT OR REPLACE INTO t
        // (id,name,_dirty) VALUES (?,?,1): a new row counts as a local change from the start. A
        // child's statement has no _dirty part.
        p.sql = QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") +
                p.columns.join(QLatin1Char(',')) +
                (p.child ? QStringLiteral(") VALUES (") + values
                         : QStringLiteral(",_dirty) VALUES (") + values + QStringLiteral(",1")) +
                QLatin1Char(')');
        plan = m_insertPlans.insert(table, p);
    }

    // A given id is kept, and a row already stored under it is replaced as a whole: columns
    // missing from the new row become NULL. Use update() to change only some.
    QString id = util::s(row.value(QStringLiteral("id")));
    if (id.isEmpty()) id = Ulid::next();
    const QString now = plan->child ? QString() : util::nowUtc();
    QSqlQuery& query = _prepared(plan->sql);
    int at = 0;
    // The loop follows the plan's column order, which is also the order of the placeholders.
    // Outside child tables, workspace_id and updated_at are set here whatever the caller passed,
    // while created_at is filled only when empty, so a row written again keeps its date if the
    // caller supplies it.
    for (const auto& column : plan->columns) {
        QVariant v;
        if (column == QLatin1String("id")) {
            v = id;
        } else if (!plan->child && column == QLatin1String("workspace_id")) {
            v = m_workspaceId;
        } else if (!plan->child && column == QLatin1String("updated_at")) {
            v = now;
        } else {
            v = bindable(row.value(column));
            if (!plan->child && column == QLatin1String("created_at") && util::s(v).isEmpty())
                v = now;
        }
        query.bindValue(at++, v);
    }
    if (!query.exec()) {
        const QSqlError err = query.lastError();
        query.finish();
        fail(plan->sql, err);
    }
    query.finish();
    if (!tx) touch();
    return id;
}

void LocalDb::update(const QString& table, const QString& id, const Row& changes, Tx* tx) {
    // A row the server holds as it is here (clean) is about to become a local edit: keep
    // which version of it the edit starts from, and the values the server merges by group.
    if (!Schema::isChild(table) && Schema::table(table)) {
        // The statement is built once per table. A merged group of columns a and b yields
        // json_object('a', a, 'b', b), so the base holds the values from before the edit; a table
        // without groups stores NULL.
        auto sql = m_seenSql.constFind(table);
        if (sql == m_seenSql.cend()) {
            QStringList pairs;
            for (const QStringList& group : Schema::mergedGroups(table))
                for (const QString& c : group)
                    pairs << QLatin1Char('\'') + c + QStringLiteral("', ") + c;
            const QString base = pairs.isEmpty()
                                     ? QStringLiteral("NULL")
                                     : QStringLiteral("json_object(") +
                                           pairs.join(QStringLiteral(", ")) + QLatin1Char(')');
            sql = m_seenSql.insert(
                table, QStringLiteral("INSERT OR IGNORE INTO _seen (table_name, row_id, stamp, "
                                      "base) SELECT ?, id, updated_at, ") +
                           base + QStringLiteral(" FROM ") + table +
                           QStringLiteral(" WHERE id = ? AND _dirty = 0 AND updated_at IS NOT "
                                          "NULL"));
        }
        // This must precede the UPDATE below, which sets _dirty and a new updated_at. On a second
        // edit the row is already dirty, the SELECT finds nothing, and the first stamp and base
        // survive.
        exec(*sql, {table, id});
    }
    Row r = changes;
    // Set after copying the caller's changes, so a stamp they contain is overridden. The id is
    // then removed because an update never renames a row.
    r.insert(QStringLiteral("updated_at"), util::nowUtc());
    r = _clean(table, r);
    r.remove(QStringLiteral("id"));
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
    QVariantList args;
    // Names and values are gathered in the same pass, so they stay in step. Each pair ends with a
    // comma and the fixed _dirty part closes the list: a change of name gives SET name = ?,
    // updated_at = ?, _dirty = 1.
    for (auto it = r.cbegin(); it != r.cend(); ++it) {
        sql += it.key() + QStringLiteral(" = ?, ");
        args << it.value();
    }
    sql += QStringLiteral("_dirty = 1 WHERE id = ?");
    args << id;
    exec(sql, args);
    if (!tx) touch();
}

void LocalDb::remove(const QString& table, const QString& id, Tx* tx) {
    const TableDef* def = Schema::table(table);
    // A table with soft deletion keeps the row and marks it through update(), so the removal
    // counts as an ordinary edit.
    if (def && def->softDeletes()) {
        update(table, id, {{QStringLiteral("deleted_at"), util::nowUtc()}}, tx);
        return;
    }
    exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {id});
    // With the row gone, this note is the only trace of the removal, and pending() counts it. OR
    // IGNORE lets the same id be removed twice without breaking the primary key.
    exec(QStringLiteral("INSERT OR IGNORE INTO _deletions (table_name, row_id) VALUES (?, ?)"),
         {table, id});
    if (!tx) touch();
}

// Returns the row as stored, so softly deleted rows are found too and, outside child tables,
// _dirty is among the columns.
std::optional<Row> LocalDb::find(const QString& table, const QString& id) {
    if (id.isEmpty()) return std::nullopt;
    return one(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id});
}

// Counts what waits to be sent: 3 changed rows, 1 deletion and changed workspace settings give 5.
// The condition _dirty > 0 repeats that of the partial index, which lets SQLite count from the
// index instead of the table.
int LocalDb::pending() {
    qint64 total = 0;
    for (const auto& t : Schema::forKind())
        total += util::i(scalar(QStringLiteral("SELECT COUNT(*) c FROM ") + t.name +
                                QStringLiteral(" WHERE _dirty > 0")));
    total += util::i(scalar(QStringLiteral("SELECT COUNT(*) c FROM _deletions")));
    // Workspace settings changed here and not yet sent count as one change.
    total += util::i(scalar(QStringLiteral("SELECT COUNT(*) c FROM kv WHERE k = ? AND v <> '{}'"),
                            {kv::workspaceChanges}));
    return static_cast<int>(total);
}

void LocalDb::wipe() {
    // Empties the tables but keeps their shape, so the open database stays usable without another
    // migration. The key-value store goes in the same transaction, because a pull cursor that
    // outlived the rows would describe data no longer here.
    tx([this](Tx&) {
        for (const auto& t : Schema::forKind()) {
            exec(QStringLiteral("DELETE FROM ") + t.name);
            for (const auto& child : t.children)
                exec(QStringLiteral("DELETE FROM ") + child.first);
        }
        exec(QStringLiteral("DELETE FROM _deletions"));
        exec(QStringLiteral("DELETE FROM _seen"));
        exec(QStringLiteral("DELETE FROM drugs"));
        exec(QStringLiteral("DELETE FROM kv"));
    });
}

void LocalDb::checkOutside() {
    // A check skipped during a transaction loses nothing: the remembered version stays as it was,
    // and the next check compares against it.
    if (m_inTx) return;
    // SQLite's data_version changes only with commits of other connections.
    const qint64 version = util::i(scalar(QStringLiteral("PRAGMA data_version")));
    // The first check has nothing to compare with, so it only records the version and reports no
    // change.
    const bool moved = m_dataVersion >= 0 && version != m_dataVersion;
    m_dataVersion = version;
    if (moved) touch();
}

void LocalDb::touch() {
    // The revision rises before the signal, so a listener that reads it already sees the new
    // number.
    ++m_revision;
    Q_EMIT changed();
}

void LocalDb::_begin() {
    // IMMEDIATE takes the write lock at the start, waiting up to the busy time-out for
    // another process's transaction, instead of failing at the first write when the read
    // snapshot is already stale (the command-line tool writes beside the application).
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    // Set only after BEGIN has succeeded; if it throws, the flag stays false. SQLite does not nest
    // transactions, so a second _begin inside one throws.
    m_inTx = true;
}

void LocalDb::_commit() {
    // A failed COMMIT can leave the transaction open, so it is rolled back before the error is
    // thrown; otherwise the next BEGIN would fail. The error is copied first because the rollback
    // may replace it.
    if (!m_db.commit()) {
        const QSqlError err = m_db.lastError();
        _rollback();
        fail(QStringLiteral("COMMIT"), err);
    }
    m_inTx = false;
}

// The outcome is ignored, so a caller may roll back again after _commit has already done so, as
// _backfillSkeys does when its commit fails.
void LocalDb::_rollback() {
    m_db.rollback();
    m_inTx = false;
}
