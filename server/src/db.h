// A small wrapper over one SQLite connection: cached prepared statements with
// positional arguments, transactions, and one mutex that serialises all users. Commits are
// durable (synchronous FULL): an answer sent after a commit survives a power cut.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class Db;

// A cached statement, reset and unbound when it goes out of scope.
class Stmt final {
public:
    Stmt(Db& db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();

    Stmt& bind(int index, qint64 value);
    Stmt& bind(int index, int value) { return bind(index, qint64(value)); }
    Stmt& bind(int index, double value);
    Stmt& bind(int index, const QString& value);
    Stmt& bind(int index, const char* value) { return bind(index, QString::fromUtf8(value)); }
    Stmt& bind(int index, const QByteArray& blob);
    // UTF-8 text bound without a copy: the bytes must stay valid until the next reset.
    Stmt& bind(int index, std::string_view utf8);
    Stmt& bind(int index, std::nullptr_t);
    // JSON scalars map to their SQLite types; null and undefined to NULL.
    Stmt& bind(int index, const QJsonValue& value);

    template <typename... Args> Stmt& args(const Args&... values) {
        int i = 0;
        (bind(++i, values), ...);
        return *this;
    }

    // Steps once; true while a row is available.
    bool next();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again; every argument must be bound again.
    void reset();

    [[nodiscard]] bool isNull(int col) const;
    [[nodiscard]] qint64 int64(int col) const;
    [[nodiscard]] double real(int col) const;
    [[nodiscard]] QString text(int col) const;
    [[nodiscard]] QByteArray bytes(int col) const;
    // The column's text as UTF-8, valid until the next step or reset.
    [[nodiscard]] std::string_view utf8(int col) const;
    // The column as a JSON value of its stored type.
    [[nodiscard]] QJsonValue json(int col) const;

private:
    Db& m_db;
    sqlite3_stmt* m_stmt;
};

class Db final {
public:
    explicit Db(const QString& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql);
    Stmt prepare(const char* sql);
    [[nodiscard]] qint64 lastInsertId() const;
    [[nodiscard]] int changes() const;
    std::mutex& mutex() { return m_mutex; }
    [[nodiscard]] sqlite3* handle() const { return m_db; }

    [[noreturn]] void fail(const char* what) const;

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> m_cache;
    std::mutex m_mutex;
};

// BEGIN IMMEDIATE on construction; rolls back unless commit() was called.
class Tx final {
public:
    explicit Tx(Db& db);
    ~Tx();
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;
    void commit();

private:
    Db& m_db;
    bool m_done = false;
};
