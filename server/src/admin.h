// Administration of the server's state: accounts, workspaces, members, devices,
// notices, releases, the contact number and the drug catalogue. Used by the "admin"
// subcommands and by the demo seed.
#pragma once

#include "store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace admin {

struct AccountFields {
    QString name;
    QString dialCode;
    QString receiptNote;
    QJsonObject paymentMethods;
    QJsonArray rates;
};

struct WorkspaceFields {
    qint64 accountId = 0;
    QString slug;
    QString name;
    QString currency = QStringLiteral("SYP");
    QString phone;
    QString city;
    QString address;
    QJsonObject settings;
    QJsonArray modules;
};

struct MemberFields {
    qint64 accountId = 0;
    QString email;
    QString name;
    QString role;
    QJsonArray permissions;
    bool active = true;
    QString password;
};

qint64 addAccount(Store& store, const AccountFields& fields);
qint64 addWorkspace(Store& store, const WorkspaceFields& fields);
// `passwordHash` comes from crypto::hashPassword.
qint64 addMember(Store& store, const MemberFields& fields, const QString& passwordHash);
qint64 addNotice(Store& store, const QString& title, const QString& body, const QString& kind,
                 std::optional<qint64> accountId, std::optional<qint64> workspaceId);
// Copies the installer into DIR and records its size and SHA-256; throws on failure.
QJsonObject addRelease(Store& store, const QString& version, const QString& notes,
                       const QString& file);
// The workspace's linked devices, revoked ones included, with the member who governs
// each (who paired it or last signed in on it) and its last use.
QJsonArray listDevices(Store& store, qint64 workspaceId);
// Revokes a device by its public id: its token answers 401 from then on. False when
// there is no such device.
bool revokeDevice(Store& store, const QString& publicId);
// Loads a tab-separated catalogue (first line: column names); returns the entries stored.
int loadDrugs(Store& store, const QByteArray& tsv);

// The "admin" subcommand; returns the exit code.
int run(const QStringList& args);

} // namespace admin
