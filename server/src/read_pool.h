// Read-only connections to the server's database for pulls, each used by one request at
// a time. The write-ahead log lets each read a consistent snapshot while a push writes,
// so pulling pages never holds the lock that every push and sign-in waits for.
#pragma once

#include "db.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class ReadPool final {
public:
    ReadPool(QString path, int size) : m_path(std::move(path)), m_size(size) {}
    ReadPool(const ReadPool&) = delete;
    ReadPool& operator=(const ReadPool&) = delete;

    // A connection for the caller alone, inside one read transaction: everything read
    // through it comes from the same snapshot of the database.
    class Lease final {
    public:
        Lease(ReadPool& pool, std::unique_ptr<Db> db);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Db& db() { return *m_db; }

    private:
        ReadPool& m_pool;
        std::unique_ptr<Db> m_db;
    };

    // Waits while every connection is in use.
    Lease lease();

private:
    void giveBack(std::unique_ptr<Db> db);

    QString m_path;
    int m_size;
    int m_open = 0;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Db>> m_idle;
};
