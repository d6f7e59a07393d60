// The workstation's SQLite database: schema migration, key-value store, the row store
// that stamps and marks every synchronised write, and the change notification.
#pragma once

#include "desk/core/util/values.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class LogCheckpointer;
struct sqlite3;
struct sqlite3_stmt;

class DbError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every connection carries the SQL function search_key(text), the folded form typed
// searches compare in (util::searchKey), for indexes kept by triggers.
class LocalDb final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalDb)

public:
    // An open transaction; operations given one run inside it and do not notify.
    struct Tx {
        LocalDb& db;
    };

    static constexpr const char* fileName = "quorvel-clinic.db";

    // Makes a file private to its owner (0600) or a folder 0700, when it exists.
    static void restrict(const QString& path);

    // QUORVEL_DATA_DIR if set, else the user's application-support directory.
    [[nodiscard]] static QString dataDir();
    // Opens (creating if needed) dataDir()/quorvel-clinic.db and migrates it.
    [[nodiscard]] static std::unique_ptr<LocalDb> open();
    [[nodiscard]] static std::unique_ptr<LocalDb> openAt(const QString& path);
    ~LocalDb() override;

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] qint64 workspaceId() const { return m_workspaceId; }
    void setWorkspaceId(qint64 id) { m_workspaceId = id; }
    [[nodiscard]] qint64 revision() const { return m_revision; }

    // Key-value store; none of these notify.
    [[nodiscard]] std::optional<QString> get(const QString& key);
    void put(const QString& key, const std::optional<QString>& value);
    // Throws DbError when the stored text is not a JSON object.
    [[nodiscard]] std::optional<QJsonObject> getJson(const QString& key);
    void putJson(const QString& key, const QJsonObject& value);

    // Row store. An update of a row that has no local change yet first records, in
    // "_seen", the stamp (and the merged groups' values) of the version it starts from.
    QString insert(const QString& table, const Row& row, Tx* tx = nullptr);
    void update(const QString& table, const QString& id, const Row& changes, Tx* tx = nullptr);
    void remove(const QString& table, const QString& id, Tx* tx = nullptr);
    [[nodiscard]] std::optional<Row> find(const QString& table, const QString& id);
    [[nodiscard]] std::optional<Row> one(const QString& sql, const QVariantList& args = {});
    [[nodiscard]] Rows q(const QString& sql, const QVariantList& args = {});
    [[nodiscard]] double scalar(const QString& sql, const QVariantList& args = {});
    // Runs a statement that returns no rows; answers the number of rows it changed.
    int exec(const QString& sql, const QVariantList& args = {});
    // One statement run for many rows, prepared once and bound straight through SQLite's own
    // interface: the bulk writes of a pull. Bind a row's values by position from 1, then
    // step(); the bindings are cleared for the next row.
    class Bulk final {
    public:
        void bindNull(int at);
        void bindInt(int at, qint64 value);
        void bindReal(int at, double value);
        void bindText(int at, QByteArrayView utf8);
        void bindBlob(int at, QByteArrayView bytes);
        // The rows the last step changed.
        [[nodiscard]] int changes() const;
        // Runs the statement once; true when it gave a row (a lookup that found something).
        bool step();

    private:
        friend class LocalDb;
        Bulk(sqlite3* db, sqlite3_stmt* st, const QString& sql) : m_db(db), m_st(st), m_sql(sql) {}
        [[noreturn]] void fail() const;
        void check(int rc) const {
            if (rc != 0) fail();
        }
        sqlite3* m_db;
        sqlite3_stmt* m_st;
        const QString& m_sql;
    };
    // Calls `rows` with the bulk statement of `sql`; throws DbError on a failing row.
    template <class F> void bulk(const QString& sql, F&& rows) {
        Bulk b = _bulk(sql);
        rows(b);
    }
    // The rows of a query without arguments read straight from SQLite, for reads too large
    // to build a Row of each (the push of a whole imported clinic). The cells are valid only
    // during the call for their row.
    class Cells final {
    public:
        enum class Kind { null, integer, real, text, blob };
        [[nodiscard]] int count() const;
        [[nodiscard]] QByteArrayView name(int at) const;
        [[nodiscard]] Kind kind(int at) const;
        [[nodiscard]] qint64 integer(int at) const;
        [[nodiscard]] double real(int at) const;
        [[nodiscard]] QByteArrayView text(int at) const; // also a blob's bytes
        [[nodiscard]] QVariant value(int at) const;      // as q() would give it

    private:
        friend class LocalDb;
        explicit Cells(sqlite3_stmt* st) : m_st(st) {}
        sqlite3_stmt* m_st;
    };
    template <class F> void each(const QString& sql, F&& onRow) {
        sqlite3_stmt* st = _prepare(sql);
        try {
            const Cells cells(st);
            while (_next(st, sql))
                onRow(cells);
        } catch (...) {
            _finalize(st);
            throw;
        }
        _finalize(st);
    }
    // Runs one statement once per argument list, prepared once.
    void execMany(const QString& sql, const QList<QVariantList>& argLists);
    [[nodiscard]] int pending();
    void wipe();
    void touch();
    // Notifies (as touch does) when another connection, usually another process such as
    // the command-line tool, has committed to the file since the last look. Checked once a
    // second by a timer while an event loop runs; callable directly.
    void checkOutside();

    // Runs `action` in one transaction and notifies once at its end. On an exception the
    // transaction rolls back, nothing is notified and the exception propagates. A call made
    // while a transaction is open joins it.
    template <class F> auto tx(F&& action) -> std::invoke_result_t<F, Tx&> {
        using R = std::invoke_result_t<F, Tx&>;
        Tx t{*this};
        if (m_inTx) return action(t);
        _begin();
        try {
            if constexpr (std::is_void_v<R>) {
                action(t);
                _commit();
                touch();
            } else {
                R result = action(t);
                _commit();
                touch();
                return result;
            }
        } catch (...) {
            _rollback();
            throw;
        }
    }

    // Runs `action` in one transaction without notifying: for steps that notify once when
    // a larger operation ends (a pull touches after its last page). Rolls back on an
    // exception; joins an open transaction.
    template <class F> void batch(F&& action) {
        Tx t{*this};
        if (m_inTx) {
            action(t);
            return;
        }
        _begin();
        try {
            action(t);
            _commit();
        } catch (...) {
            _rollback();
            throw;
        }
    }

    // Migration steps (run by open()).
    void _migrate();
    void _addMissing(const QString& table, const QList<QPair<QString, QString>>& columns);
    [[nodiscard]] static QString _type(const QString& column);
    // "?,?,...,?" with n marks, for statements over a list of values.
    [[nodiscard]] static QString marks(qsizetype n);
    [[nodiscard]] Row _clean(const QString& table, const Row& row) const;

Q_SIGNALS:
    void changed();

private:
    explicit LocalDb(const QString& path);
    QSqlQuery& _prepared(const QString& sql);
    QSqlQuery& _run(const QString& sql, const QVariantList& args);
    [[nodiscard]] const QSet<QString>& _columnSet(const QString& table) const;
    void _begin();
    void _commit();
    void _rollback();
    void _backfillSkeys();

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    qint64 m_workspaceId = 0;
    qint64 m_revision = 0;
    bool m_inTx = false;
    qint64 m_dataVersion = -1;
    QHash<QString, QSqlQuery> m_statements;
    struct InsertPlan {
        QString sql;
        QStringList columns;
        bool child = false;
    };
    QHash<QString, InsertPlan> m_insertPlans;
    QHash<QString, QString> m_seenSql; // per table: keeps what an edit starts from
    mutable QHash<QString, QSet<QString>> m_columnSets;
    QHash<QString, sqlite3_stmt*> m_bulk;
    std::unique_ptr<LogCheckpointer> m_checkpointer;
    [[nodiscard]] Bulk _bulk(const QString& sql);
    [[nodiscard]] sqlite3_stmt* _prepare(const QString& sql);
    [[nodiscard]] bool _next(sqlite3_stmt* st, const QString& sql);
    static void _finalize(sqlite3_stmt* st);
    // The connection's SQLite handle, or null when the driver is not SQLite's.
    [[nodiscard]] sqlite3* _handle() const;
};
