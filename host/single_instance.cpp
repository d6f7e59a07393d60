// The single-instance socket.
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr int kWaitMs = 1500;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::key() {
    // The user's session, and the data folder when one is set (workstations side by side
    // on one machine for development and tests).
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    const QString scope =
        QDir::homePath() + u'|' + user + u'|' + qEnvironmentVariable("QUORVEL_DATA_DIR");
    const QByteArray digest =
        QCryptographicHash::hash(scope.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("QuorvelClinic-single-instance-") + QString::fromLatin1(digest);
}

bool SingleInstance::handedOver() {
    QLocalSocket socket;
    socket.connectToServer(key());
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write("show\n");
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen(std::function<void()> onWake) {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(key())) {
        // A socket file left by a process that ended without closing it.
        QLocalServer::removeServer(key());
        m_server->listen(key());
    }
    connect(m_server, &QLocalServer::newConnection, this, [this, onWake = std::move(onWake)] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            onWake();
        }
    });
}
