// SalesWhatsApp: "no account yet?" and the button that opens a chat with the vendor's
// sales on WhatsApp for one account server.
#pragma once

#include <QWidget>

class Desk;

class SalesWhatsApp final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalesWhatsApp)

public:
    SalesWhatsApp(Desk& desk, QString server, QWidget* parent = nullptr);
    void setServer(const QString& server) { m_server = server; }
    [[nodiscard]] QString server() const { return m_server; }

private:
    Desk& m_desk;
    QString m_server;
};
