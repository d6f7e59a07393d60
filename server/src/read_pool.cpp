// The pool of read connections and their read transactions.
#include "read_pool.h"

// Shares read connections among callers, opening them on demand up to m_size. lease() takes an
// idle connection or opens one when there is room, else it waits; the Lease then runs BEGIN, and
// its destructor runs COMMIT and returns the connection through giveBack(), which wakes one
// waiter. m_mutex guards m_idle and m_open, where m_open counts idle and leased connections alike.
ReadPool::Lease::Lease(ReadPool& pool, std::unique_ptr<Db> db) : m_pool(pool), m_db(std::move(db)) {
    try {
        m_db->exec("BEGIN");
    } catch (...) {
        m_pool.giveBack(nullptr);
        throw;
    }
}

ReadPool::Lease::~Lease() {
    try {
        m_db->exec("COMMIT");
    } catch (...) {
        // A connection whose transaction cannot end is not used again.
        m_db.reset();
    }
    m_pool.giveBack(std::move(m_db));
}

ReadPool::Lease ReadPool::lease() {
    {
        std::unique_lock lock(m_mutex);
        m_returned.wait(lock, [this] { return !m_idle.empty() || m_open < m_size; });
        if (!m_idle.empty()) {
            std::unique_ptr<Db> db = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(db));
        }
        // Counted under the lock before the slow opening starts, so threads arriving together
        // cannot open more than m_size.
        ++m_open;
    }
    try {
        auto db = std::make_unique<Db>(m_path);
        db->exec("PRAGMA query_only=1");
        return Lease(*this, std::move(db));
    } catch (...) {
        giveBack(nullptr);
        throw;
    }
}

void ReadPool::giveBack(std::unique_ptr<Db> db) {
    {
        const std::lock_guard lock(m_mutex);
        // Null stands for a connection that is gone: m_open drops, which lets a waiter open a
        // replacement.
        if (db)
            m_idle.push_back(std::move(db));
        else
            --m_open;
    }
    m_returned.notify_one();
}
