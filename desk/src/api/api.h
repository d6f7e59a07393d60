// The client of the linked account server: base address, device token and build identity.
#pragma once

#include <QString>

class Api final {
public:
    Api(QString server, QString token, QString version, QString product)
        : m_server(std::move(server)), m_token(std::move(token)), m_version(std::move(version)),
          m_product(std::move(product)) {}

    [[nodiscard]] QString server() const { return m_server; }
    [[nodiscard]] QString token() const { return m_token; }
    [[nodiscard]] QString version() const { return m_version; }
    [[nodiscard]] QString product() const { return m_product; }

private:
    QString m_server;
    QString m_token;
    QString m_version;
    QString m_product;
};
