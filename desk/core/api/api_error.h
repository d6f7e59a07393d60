// ApiError: a server, connection or sign-in failure carrying the Arabic text the screens show.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <exception>
#include <optional>

class ApiError final : public std::exception {
public:
    ApiError(QString message, std::optional<int> status = {}, std::optional<QJsonObject> body = {},
             bool offline = false)
        : m_message(std::move(message)), m_status(status), m_body(std::move(body)),
          m_offline(offline), m_what(m_message.toUtf8()) {}

    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] std::optional<int> status() const { return m_status; }
    [[nodiscard]] const std::optional<QJsonObject>& body() const { return m_body; }
    // A missing connection or a server error that will be retried.
    [[nodiscard]] bool offline() const { return m_offline; }
    [[nodiscard]] const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_status;
    std::optional<QJsonObject> m_body;
    bool m_offline = false;
    QByteArray m_what;
};
