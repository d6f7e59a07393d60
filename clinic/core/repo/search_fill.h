// Completes the patient search and drug suggestion indexes of a large database between
// turns of the event loop, a chunk of rows at a time, so that the first fill after a first
// synchronisation never holds the interface thread for long.
#pragma once

#include "desk/core/db/local_db.h"

#include <QObject>
#include <QTimer>

class SearchFill final : public QObject {
public:
    // Starts completing the indexes of `db` unless that already runs. The fill lives as a
    // child of `db` and ends itself once both indexes are complete.
    static void start(LocalDb& db);
    // Whether a fill of `db`'s indexes is still under way.
    [[nodiscard]] static bool running(LocalDb& db);

private:
    explicit SearchFill(LocalDb& db);
    void _step();

    LocalDb& m_db;
    QTimer m_timer;
    qint64 m_patientsAfter = 0;
    qint64 m_drugsAfter = 0;
    bool m_patients = false;
    bool m_drugs = false;
};
