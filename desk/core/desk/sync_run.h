// SyncRun: the completion of the running synchronisation, shared by every caller that asked
// for it while it ran.
#pragma once

#include <QObject>

struct SyncRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncRun)

public:
    SyncRun() = default;
    bool done = false;

Q_SIGNALS:
    void finished();
};
