// SQLite connection wrapper used by every part of the server.
#include "db.h"

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

Stmt::~Stmt() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void Stmt::reset() {
    sqlite3_reset(m_stmt);
}

Stmt& Stmt::bind(int index, qint64 value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Stmt& Stmt::bind(int index, double value) {
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Stmt& Stmt::bind(int index, const QString& value) {
    if (value.isNull()) return bind(index, nullptr);
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind(int index, const QByteArray& blob) {
    sqlite3_bind_blob(m_stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind(int index, std::string_view utf8) {
    sqlite3_bind_text(m_stmt, index, utf8.data(), int(utf8.size()), SQLITE_STATIC);
    return *this;
}

Stmt& Stmt::bind(int index, std::nullptr_t) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Stmt& Stmt::bind(int index, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return bind(index, qint64(value.toBool() ? 1 : 0));
    case QJsonValue::Double: {
        // Whole numbers within 64 bits are stored as integers; converting a double outside
        // that range to an integer is undefined, so those stay doubles.
        const double d = value.toDouble();
        const bool whole = d == std::trunc(d) && std::fabs(d) < 9.2e18;
        return whole ? bind(index, qint64(d)) : bind(index, d);
    }
    case QJsonValue::String:
        return bind(index, value.toString());
    default:
        return bind(index, nullptr);
    }
}

bool Stmt::next() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    m_db.fail("step");
}

void Stmt::run() {
    while (next()) {
    }
}

bool Stmt::isNull(int col) const {
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}
qint64 Stmt::int64(int col) const {
    return sqlite3_column_int64(m_stmt, col);
}
double Stmt::real(int col) const {
    return sqlite3_column_double(m_stmt, col);
}

QString Stmt::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    if (!p) return {};
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col));
}

QByteArray Stmt::bytes(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, col)) : QByteArray();
}

std::string_view Stmt::utf8(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(m_stmt, col)))
             : std::string_view();
}

QJsonValue Stmt::json(int col) const {
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER:
        return QJsonValue(int64(col));
    case SQLITE_FLOAT:
        return QJsonValue(real(col));
    case SQLITE_NULL:
        return QJsonValue(QJsonValue::Null);
    default:
        return QJsonValue(text(col));
    }
}

Db::Db(const QString& path) {
    // Allocation statistics take a process-wide lock on every allocation; nothing reads
    // them. This only takes effect before the library's first use in the process.
    static const int kNoMemoryStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)kNoMemoryStatus;
    // One thread at a time uses a connection: the writer under its mutex, a reader while
    // it holds its lease (its statement cache is not shared-safe either). SQLite's own lock
    // around every call is therefore left out (about 3 % of a push's CPU).
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open database: " + msg);
    }
    sqlite3_busy_timeout(m_db, 10000);
    // A new database gets 16 KiB pages: a push's rows and versions fill fewer pages, so its
    // commit writes fewer log frames and its inserts split fewer pages (about 15 % less CPU
    // per pushed row than with 4 KiB). An existing file keeps the size it was made with.
    exec("PRAGMA page_size=16384");
    exec("PRAGMA journal_mode=WAL");
    // Clean pages are read through a memory map of the file, without a copy or a system
    // call per page, so the page cache only has to hold what a transaction changes. A
    // large cache made every write slower while it grew (about 2x for the first 100,000
    // pushed rows of a fresh process), for reads the map already serves.
    exec("PRAGMA cache_size=-8192");
    exec("PRAGMA mmap_size=1073741824");
    // A push is acknowledged only after its commit; FULL syncs the log at every commit, so
    // what a workstation was told is stored stays stored through a power cut.
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
    for (auto& [sql, stmt] : m_cache)
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

void Db::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error("sql: " + msg);
    }
}

Stmt Db::prepare(const char* sql) {
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            fail("prepare");
        it = m_cache.emplace(sql, stmt).first;
    }
    return Stmt(*this, it->second);
}

qint64 Db::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}
int Db::changes() const {
    return sqlite3_changes(m_db);
}

void Db::fail(const char* what) const {
    throw std::runtime_error(std::string("sql ") + what + ": " + sqlite3_errmsg(m_db));
}

Tx::Tx(Db& db) : m_db(db) {
    m_db.exec("BEGIN IMMEDIATE");
}

Tx::~Tx() {
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Tx::commit() {
    m_db.exec("COMMIT");
    m_done = true;
}
