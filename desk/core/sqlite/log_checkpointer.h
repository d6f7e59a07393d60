// Copies the write-ahead log back into the database on a thread and connection of its own,
// at the size where SQLite would have done it inside a commit: the commit that crosses it
// no longer waits for the copy and its syncs (on the workstation's interface thread it took
// two or three times as long as its neighbours, the longest pause of a first
// synchronisation). The data stays as durable as before: every commit still syncs the log
// as its connection is set to, and a checkpoint syncs the database file before the log
// restarts. The workstation and the server both install it on their writing connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

class LogCheckpointer final {
public:
    static constexpr int kPages = 1000; // SQLite's own automatic checkpoint size

    // Watches the commits of `writer`, a connection to the database at `path` in WAL mode.
    // The first time the log holds `pages` pages, a thread opens a second connection and
    // checkpoints there from then on; nothing is started before (opening the database at
    // start-up costs no thread). Should that connection fail, the writer checkpoints
    // itself, as SQLite would.
    LogCheckpointer(std::string path, sqlite3* writer, int pages = kPages);
    // Stops the thread and gives the writer its automatic checkpoint back.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

private:
    static int committed(void* self, sqlite3* db, const char* name, int pages);
    void run();

    std::string m_path;
    sqlite3* m_writer;
    int m_pages;
    std::atomic<bool> m_failed = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    std::thread m_thread;
};
