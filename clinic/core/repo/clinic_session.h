// ClinicSession: what the clinic's screens may know of the session, read-only: who is signed
// in and in which role, what they may do, and the clinic's name and dial code. Screens ask
// this instead of reaching the whole Desk.
#pragma once

#include <QString>

class Desk;

class ClinicSession final {
public:
    explicit ClinicSession(const Desk& desk) : m_desk(desk) {}

    // A doctor: the owner or a manager.
    [[nodiscard]] bool isDoctor() const;
    // Whether the signed-in member holds `permission` (for example "invoices").
    [[nodiscard]] bool can(const QString& permission) const;
    [[nodiscard]] QString memberName() const;
    // The workspace's name, as the clinic signs its messages.
    [[nodiscard]] QString clinicName() const;
    // The account's telephone dial code, "963" when it names none.
    [[nodiscard]] QString dialCode() const;

private:
    const Desk& m_desk;
};
