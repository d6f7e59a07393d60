// SingleInstance: one QuorvelClinic per user session. The first process listens on a
// local socket named after the user; a later one asks it to bring its window forward and
// ends.
#pragma once

#include <QObject>
#include <functional>

class QLocalServer;

class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    explicit SingleInstance(QObject* parent = nullptr);

    // True when another instance answered (and was asked to come forward).
    [[nodiscard]] bool handedOver();
    // Starts listening; `onWake` runs whenever a later start asks for the window.
    void listen(std::function<void()> onWake);
    [[nodiscard]] static QString key();

private:
    QLocalServer* m_server = nullptr;
};
