// A loopback quorvel-server holding the demo account (its members share one known password),
// started for one bench run and stopped with it, and a workstation linked to its demo clinic
// by its owner and filled by the first synchronisation, as a clinic's desk would be.
#pragma once

#include "clinic/core/product/clinic_product.h"
#include "desk/core/desk/desk.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace bench {

inline const QString kDemoPassword = QStringLiteral("bench-password");
inline const QString kDemoSlug = QStringLiteral("shifa-dental");
inline const QString kDemoOwner = QStringLiteral("owner@shifa.example");
inline const QString kDemoDoctor = QStringLiteral("doctor@shifa.example");
inline const QString kDemoReception = QStringLiteral("reception@shifa.example");

class DemoServer {
public:
    // `bin` is the quorvel-server executable.
    explicit DemoServer(const QString& bin) {
        QProcess demo;
        demo.start(bin, {"demo", "--data", m_dir.path(), "--password", kDemoPassword});
        if (!demo.waitForFinished(120000) || demo.exitCode() != 0)
            throw std::runtime_error("quorvel-server demo failed");
        m_server.start(bin, {"serve", "--data", m_dir.path(), "--port", "0"});
        m_server.waitForStarted();
        QByteArray line;
        while (!line.contains('\n') && m_server.waitForReadyRead(10000))
            line += m_server.readAllStandardOutput();
        m_url = QString::fromUtf8(line.left(line.indexOf('\n')).mid(int(strlen("listening on "))))
                    .trimmed();
        if (m_url.isEmpty()) throw std::runtime_error("quorvel-server did not start");
    }
    ~DemoServer() {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    [[nodiscard]] const QString& url() const { return m_url; }

    // A Desk over the data folder `dir`, linked by the demo clinic's owner and synchronised
    // once; its loop is stopped, so the caller decides what runs.
    [[nodiscard]] std::unique_ptr<Desk> linkedDesk(const QString& dir) const {
        std::unique_ptr<Desk> desk = Desk::bootAt(clinicProduct(), dir);
        QCoro::waitFor(desk->link(kDemoOwner, m_url, kDemoPassword, kDemoSlug));
        QCoro::waitFor(desk->firstSync());
        desk->stopLoop();
        return desk;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_url;
};

} // namespace bench
