// The log's checkpoint on a thread: a passive checkpoint never waits for the writer, which
// goes on committing while the pages are copied.
#include "desk/core/db/log_checkpointer.h"

#include <sqlite3.h>

#include <string_view>

namespace {

bool inWalMode(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        wal = mode && std::string_view(mode) == "wal";
    }
    sqlite3_finalize(st);
    return wal;
}

} // namespace

LogCheckpointer::LogCheckpointer(const std::string& path, sqlite3* writer, int pages)
    : m_writer(writer), m_pages(pages) {
    // A connection learns the database is in WAL mode only when it first reads it; until
    // then its checkpoints do nothing.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        !inWalMode(m_db)) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // Replaces the writer's automatic checkpoint, which is itself a log hook.
    sqlite3_wal_hook(m_writer, &LogCheckpointer::committed, this);
    m_thread = std::thread([this] { run(); });
}

LogCheckpointer::~LogCheckpointer() {
    if (!m_db) return;
    sqlite3_wal_autocheckpoint(m_writer, kPages);
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    sqlite3_close(m_db);
}

// Called by the writer after each commit with the pages the log now holds.
int LogCheckpointer::committed(void* self, sqlite3*, const char*, int pages) {
    auto* c = static_cast<LogCheckpointer*>(self);
    if (pages < c->m_pages) return SQLITE_OK;
    {
        const std::lock_guard lock(c->m_mutex);
        c->m_due = true;
    }
    c->m_wake.notify_one();
    return SQLITE_OK;
}

void LogCheckpointer::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_due || m_stop; });
        if (m_stop) return;
        m_due = false;
        lock.unlock();
        // Passive: copies what no reader still needs and never waits. A busy moment leaves
        // the log as it is for the next commit's turn.
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}
