// The log's checkpoint on a thread: a passive checkpoint never waits for the writer, which
// goes on committing while the pages are copied.
#include "desk/core/sqlite/log_checkpointer.h"

#include <sqlite3.h>

#include <string_view>

namespace {

// A connection learns that the database is in WAL mode only when it first reads it; until
// then its checkpoints do nothing.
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

LogCheckpointer::LogCheckpointer(std::string path, sqlite3* writer, int pages)
    : m_path(std::move(path)), m_writer(writer), m_pages(pages) {
    // Replaces the writer's automatic checkpoint, which is itself a log hook.
    sqlite3_wal_hook(m_writer, &LogCheckpointer::committed, this);
}

LogCheckpointer::~LogCheckpointer() {
    sqlite3_wal_autocheckpoint(m_writer, kPages);
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

// Called by the writer after each commit with the pages the log now holds.
int LogCheckpointer::committed(void* self, sqlite3* db, const char* name, int pages) {
    auto* c = static_cast<LogCheckpointer*>(self);
    if (pages < c->m_pages) return SQLITE_OK;
    if (c->m_failed) {
        sqlite3_wal_checkpoint(db, name);
        return SQLITE_OK;
    }
    {
        const std::lock_guard lock(c->m_mutex);
        if (!c->m_thread.joinable()) c->m_thread = std::thread([c] { c->run(); });
        c->m_due = true;
    }
    c->m_wake.notify_one();
    return SQLITE_OK;
}

void LogCheckpointer::run() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        !inWalMode(db)) {
        m_failed = true;
        sqlite3_close(db);
        return;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_due || m_stop; });
        if (m_stop) break;
        m_due = false;
        lock.unlock();
        // Passive: copies what no reader still needs and never waits. A busy moment leaves
        // the log as it is for the next commit's turn.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    lock.unlock();
    sqlite3_close(db);
}
