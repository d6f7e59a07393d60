// Copies the write-ahead log back into the database on a thread of its own, in place of
// SQLite's automatic checkpoint, which runs inside the commit that fills the log: on the
// interface thread that commit took two or three times as long as its neighbours, the
// longest pause of a first synchronisation.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

class LogCheckpointer final {
public:
    static constexpr int kPages = 1000; // SQLite's own automatic checkpoint size

    // Watches the commits of `writer` (a connection to the database at `path` in WAL mode)
    // and checkpoints on a second connection once the log holds `pages` pages. Without that
    // connection (the file cannot be opened again) the writer keeps SQLite's own checkpoint.
    LogCheckpointer(const std::string& path, sqlite3* writer, int pages = kPages);
    // Stops the thread and gives the writer its automatic checkpoint back.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

private:
    static int committed(void* self, sqlite3* db, const char* name, int pages);
    void run();

    sqlite3* m_writer;
    int m_pages;
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    std::thread m_thread;
};
