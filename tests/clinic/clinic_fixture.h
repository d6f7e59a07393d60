// A Desk over a fresh database with a workspace and a signed-in member, and its Clinic.
#pragma once

#include "clinic/core/product/clinic_product.h"
#include "clinic/core/repo/clinic.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/testing/desk_probe.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

// Opens a database file in a temporary folder, builds a Desk that owns it, and puts workspace 7
// and one signed-in member in place through DeskProbe before the Clinic is made over that Desk.
// The order of the members matters: they are destroyed in reverse, so the Clinic goes before the
// Desk it refers to, and the Desk closes the database before the folder is removed.
struct ClinicFixture {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;

    explicit ClinicFixture(const QString& role = QStringLiteral("owner"),
                           const QString& currency = QStringLiteral("SYP"),
                           const QJsonObject& settings = {}) {
        desk = std::make_unique<Desk>(clinicProduct(),
                                      LocalDb::openAt(QDir(dir.path()).filePath("t.db")));
        QJsonObject ws{{"id", 7}, {"name", "عيادة"}, {"currency", currency}};
        if (!settings.isEmpty()) ws.insert("settings", settings);
        const QJsonObject member{{"id", 41}, {"name", "سارة"}, {"role", role}};
        DeskProbe::workspace(*desk, ws, {member});
        DeskProbe::stage(*desk, Stage::ready, member);
        desk->db().setWorkspaceId(7);
        Money::setCurrency(currency);
        clinic = std::make_unique<Clinic>(*desk);
    }
    LocalDb& db() { return desk->db(); }
    // A missing row comes back as an empty Row; a test that must tell the two apart asks
    // db().find().
    Row row(const QString& table, const QString& id) {
        return db().find(table, id).value_or(Row{});
    }
    QString patient(const QString& name, const QString& phone = {}) {
        return clinic->savePatient({{"name", name}, {"phone", phone}});
    }
};
